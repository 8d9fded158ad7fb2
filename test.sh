#!/usr/bin/env bash
# Builds everything on this machine, then runs every test: once in the release build and
# once more under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
export JOBS=${JOBS:-$(nproc)}

scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
(cd build && ctest --output-on-failure -j "$JOBS")

scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DBRISQUEL_SANITIZE=ON -DBRISQUEL_BENCH=OFF
# The checks of the sources alone ran in the release build.
(cd build-asan && ctest --output-on-failure -j "$JOBS" -LE sources)
