#!/usr/bin/env bash
# Writes the workbooks the spreadsheet reader's tests read, from their flat
# ODS sources, with LibreOffice's own .xlsx writer: a second writer besides
# libxlsxwriter, whose files the tests make themselves. LibreOffice is only
# needed here, not to build or test: commit the .xlsx files this writes.
#   apt-get install -y --no-install-recommends libreoffice-calc-nogui
set -euo pipefail
cd "$(dirname "$0")/../tests/components/spreadsheets"
if ! command -v soffice >/dev/null; then
  echo "soffice not found; install libreoffice-calc-nogui first." >&2
  exit 1
fi
# A profile of its own: a user's running LibreOffice would otherwise take the job.
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
for source in *.fods; do
  soffice -env:UserInstallation="file://$profile" --headless --convert-to xlsx --outdir . "$source"
done
