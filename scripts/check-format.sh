#!/usr/bin/env bash
# Fails when a C++ file differs from what the pinned formatter makes of it.
# Run with --fix to reformat them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
FORMAT=clang-format-14
if [ -d .git ]; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find src tests bench datagen -name '*.cpp' -o -name '*.h')
fi
if [ "${1:-}" = "--fix" ]; then
  "$FORMAT" -i "${files[@]}"
  exit 0
fi
if ! "$FORMAT" --dry-run --Werror "${files[@]}" 2>/tmp/brelvanto-format.$$; then
  grep -o '^[^:]*:[0-9]*' /tmp/brelvanto-format.$$ | cut -d: -f1 | sort -u | sed 's/^/unformatted: /'
  rm -f /tmp/brelvanto-format.$$
  echo "Run scripts/check-format.sh --fix to reformat." >&2
  exit 1
fi
rm -f /tmp/brelvanto-format.$$
