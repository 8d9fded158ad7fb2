#!/usr/bin/env bash
# Installs what is missing, then configures and builds into FOLDER (relative to the source root).
#   scripts/build.sh FOLDER [CMAKE_OPTION...]     JOBS=n sets the parallel jobs (default: all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
folder=$1
shift
bash scripts/install-deps.sh
cmake -S . -B "$folder" "$@"
cmake --build "$folder" -j "${JOBS:-$(nproc)}"
