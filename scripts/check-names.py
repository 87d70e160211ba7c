#!/usr/bin/env python3
"""Fails when src/ declares a method or function whose name is not camelCase, or a private
or protected data member without m_, unless the name is one of scripts/kept-names.txt.
Reads the declarations with universal-ctags; prints the counts with --count."""
import json
import pathlib
import re
import subprocess
import sys

root = pathlib.Path(__file__).resolve().parent.parent
kept = {line.strip() for line in (root / 'scripts/kept-names.txt').read_text(encoding='utf-8').splitlines()
        if line.strip() and not line.startswith('#')}
tags = subprocess.run(['ctags-universal', '-R', '--languages=C++', '--kinds-C++=fpm', '--fields=+aKSn',
                       '--output-format=json', '-f', '-', 'src'],
                      cwd=root, capture_output=True, text=True, check=True).stdout
camel = re.compile(r'^[a-z][a-zA-Z0-9]*$')
macro = re.compile(r'^[A-Z0-9_]+$')
wrong = []
for line in tags.splitlines():
    tag = json.loads(line)
    name, kind = tag['name'], tag['kind']
    # Lambdas, operators, destructors and macros such as Q_ENUM are no names of ours.
    if name.startswith(('operator', '~', '__anon')) or macro.match(name) or name in kept:
        continue
    if kind in ('function', 'prototype'):
        if tag.get('scopeKind') in ('class', 'struct') and name == tag.get('scope', '').split('::')[-1]:
            continue  # a constructor
        if not camel.match(name):
            wrong.append((tag['path'], tag.get('line', 0), name, 'not camelCase'))
    elif kind == 'member' and tag.get('access') in ('private', 'protected') and not name.startswith('m_'):
        wrong.append((tag['path'], tag.get('line', 0), name, 'member without m_'))
for path, line, name, why in sorted(set(wrong)):
    print(f'{path}:{line}: {name}: {why}')
if '--count' in sys.argv:
    print(f'{len({w[2] for w in wrong})} names, in {len({w[0] for w in wrong if w[0].endswith(".h")})} headers')
if wrong:
    print('Rename them (methods and functions camelCase, members m_), or, for a name the stored files or '
          'the help pages know, add it to scripts/kept-names.txt.', file=sys.stderr)
    sys.exit(1)
