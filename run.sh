#!/usr/bin/env bash
# Installs what is missing, makes a release build and starts the client from the data directory.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

bash tools/install-deps.sh

build=${EMBR_BUILD_DIR:-$root/build-release}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DEMBR_BUILD_TESTS=OFF -DEMBR_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)"

client="$build/src/main/Emberfall-opengl"
if [ ! -x "$client" ]; then
  echo "run.sh: the build is done; this build has no client program to start yet."
  exit 0
fi
cd "$root"
exec "$client" "$@"
