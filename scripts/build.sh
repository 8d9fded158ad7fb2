#!/usr/bin/env bash
# Installs what is missing, then configures and builds into FOLDER (relative to the source root).
#   scripts/build.sh FOLDER [CMAKE_OPTION...]     JOBS=n sets the parallel jobs (default: all cores)
# TARGETS="a b" builds only those targets and what they need (default: every target).
set -euo pipefail
cd "$(dirname "$0")/.."
folder=$1
shift
bash scripts/install-deps.sh
cmake -S . -B "$folder" "$@"
targets=()
for target in ${TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$folder" -j "${JOBS:-$(nproc)}" "${targets[@]}"
