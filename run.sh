#!/usr/bin/env bash
# Builds the program alone (./test.sh builds the tests and benchmarks), then opens its window
# with the example project. Without a display the same project runs with -nogui, the script
# says where its outputs are, and the program's exit status is the script's. Arguments are
# passed on to the program after the project (its command line switches).
set -euo pipefail
cd "$(dirname "$0")"
# The same configuration as ./test.sh's release build, so the two share the folder build/.
TARGETS=brisquel scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
# The outputs land beside the log that the project lists, so the project runs from a copy in
# the build folder and the source tree stays as it is.
rm -rf build/examples
cp -R examples build/examples
cd build/examples
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ../app/brisquel -p ./Example.bsq "$@"
fi
status=0
../app/brisquel -nogui -p ./Example.bsq "$@" || status=$?
echo "No display: the example project ran without the window (exit status $status)." >&2
echo "Its outputs are in $PWD:" >&2
ls out-*.log >&2 2>/dev/null || echo "  (none)" >&2
exit "$status"
