#!/usr/bin/env bash
# Builds what is needed on this machine, then runs the program.
set -euo pipefail
cd "$(dirname "$0")"
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
echo "The Brisquel window is not built yet; the engine and its tests are." >&2
