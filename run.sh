#!/usr/bin/env bash
# Installs what is missing, makes a release build and starts the client from a work directory in
# the build tree that holds the packed sample data directory.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

bash tools/install-deps.sh

build=${EMBR_BUILD_DIR:-$root/build-release}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DEMBR_BUILD_TESTS=OFF -DEMBR_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)"

client="$build/src/main/Emberfall-opengl"

# The data files are enciphered with the keys the build was configured with; data/ holds them in
# plain text, and the build packs them, with the fonts made from DejaVu Sans, into work/data.
cmake --build "$build" --target sample_data
work="$build/work"

cd "$work"
exec "$client" "$@"
