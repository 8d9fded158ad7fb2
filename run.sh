#!/usr/bin/env bash
# Builds what is needed on this machine, then opens the program's window. Arguments are passed
# on to the program (its command line switches); its exit status is the script's.
set -euo pipefail
cd "$(dirname "$0")"
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "There is no display (neither DISPLAY nor WAYLAND_DISPLAY is set): the Brisquel window cannot open here." >&2
  exit 1
fi
exec build/app/brisquel "$@"
