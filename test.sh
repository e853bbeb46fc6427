#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test with CTest.
# Starts its own X server (Xvfb with Mesa) when no display is set.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

bash tools/install-deps.sh

build=${EMBR_BUILD_DIR:-$root/build}
jobs=${EMBR_JOBS:-$(nproc)}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${EMBR_CMAKE_ARGS:-}
cmake --build "$build" -j "$jobs"

xvfb_pid=""
cleanup() { if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 +extension GLX -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 300); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "test.sh: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
  done
  export DISPLAY=":$n"
  echo "test.sh: started Xvfb on $DISPLAY"
fi
export LIBGL_ALWAYS_SOFTWARE=1
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" ${EMBR_CTEST_ARGS:-} || status=$?

# The tree keeps the one format of .clang-format.
mapfile -d '' sources < <(find src tests updater bench fuzz tools \( -name '*.h' -o -name '*.cpp' \) -print0)
if ! clang-format-14 --dry-run --Werror "${sources[@]}"; then
  echo "test.sh: the files above drift from .clang-format; run clang-format-14 -i on them" >&2
  status=1
fi
exit $status
