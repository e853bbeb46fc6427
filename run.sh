#!/usr/bin/env bash
# Installs what is missing, makes a release build, packs the sample data and plays: it starts
# the sample server (tools/sampleserver) on free ports of 127.0.0.1 with its folder in the build
# tree, gives the client its server settings and the account service's address and certificate,
# starts the client from a work directory in the build tree and stops the server when the
# client ends. The client's settings for these runs live in the build tree too
# (<build>/sample-home/embr), so the user's own settings folder is never written.
#
#   ./run.sh [client arguments]                  the client against the sample server
#   ./run.sh --no-server [client arguments]      the client alone, with the user's settings
#                                                (or EMBR_NO_SERVER=1)
#
# EMBR_BUILD_DIR (default build-release), EMBR_CMAKE_ARGS, EMBR_JOBS (default: every core).
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

with_server=1
[ "${EMBR_NO_SERVER:-0}" = 1 ] && with_server=0
client_args=()
for arg in "$@"; do
  if [ "$arg" = --no-server ]; then with_server=0; else client_args+=("$arg"); fi
done

bash tools/install-deps.sh

build=${EMBR_BUILD_DIR:-$root/build-release}
jobs=${EMBR_JOBS:-$(nproc)}
# shellcheck disable=SC2086 # the arguments are a list
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DEMBR_BUILD_TESTS=OFF -DEMBR_BUILD_BENCH=OFF ${EMBR_CMAKE_ARGS:-}
cmake --build "$build" -j "$jobs"

client="$build/src/main/Emberfall-opengl"

# The data files are enciphered with the keys the build was configured with; data/ holds them in
# plain text, and the build packs them, with the fonts made from DejaVu Sans, into work/data.
cmake --build "$build" -j "$jobs" --target sample_data
work="$build/work"
cd "$work"

if [ "$with_server" = 0 ]; then
  exec "$client" "${client_args[@]}"
fi

folder="$build/sample-server"
log="$build/sample-server.log"
mkdir -p "$folder"
rm -f "$folder/ready"
"$build/tools/sampleserver/sampleserver" --folder "$folder" >"$log" 2>&1 &
server_pid=$!
client_pid=""
stop() {
  if [ -n "$client_pid" ]; then kill -TERM "$client_pid" 2>/dev/null || true; fi
}
finish() {
  kill -TERM "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
}
trap stop INT TERM
trap finish EXIT

for _ in $(seq 1 300); do
  [ -e "$folder/ready" ] && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "run.sh: the sample server did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -e "$folder/ready" ]; then
  echo "run.sh: the sample server did not become ready in 30 s; see $log" >&2
  exit 1
fi

# The web API address and CA file, and the game port the settings below name.
while IFS='=' read -r key value; do
  case "$key" in
    EMBR_WEBAPI_BASE_ADDRESS | EMBR_WEBAPI_CA_FILE) export "$key=$value" ;;
  esac
done <"$folder/ready"

# The server settings, enciphered as the client's settings are, in the sample runs' own
# settings folder.
export XDG_DATA_HOME="$build/sample-home"
"$build/tools/embrpack/embrpack" pack "$folder/client" "$XDG_DATA_HOME/embr" >/dev/null

echo "run.sh: the sample server runs (log: $log); its web API is $EMBR_WEBAPI_BASE_ADDRESS"
echo "run.sh: log in with the account \"demo\" and the password \"emberfall\" (accounts: $folder/accounts.txt)"
"$client" "${client_args[@]}" &
client_pid=$!
status=0
wait "$client_pid" || status=$?
# A signal ends the wait early: wait for the client's own end.
while kill -0 "$client_pid" 2>/dev/null; do wait "$client_pid" || status=$?; done
exit "$status"
