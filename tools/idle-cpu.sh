#!/usr/bin/env bash
# What the client costs at rest: starts it as run.sh does (the sample data packed into a work
# directory) on an X server of its own (Xvfb with Mesa's software OpenGL), waits until its window
# is on screen, lets it settle, then reads its CPU time (utime + stime of /proc/<pid>/stat) over a
# number of wall-clock seconds and prints CPU seconds per wall second. The X server's share is
# printed beside it: every frame the client swaps is copied by the server.
#
#   tools/idle-cpu.sh [build-dir] [seconds]
#
# The build directory (default $EMBR_BUILD_DIR, else build-release) must hold Emberfall-opengl
# and embrpack. The client's settings go to a temporary directory, never to the user's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-${EMBR_BUILD_DIR:-$root/build-release}}" && pwd)
seconds=${2:-10}
settle=${EMBR_IDLE_SETTLE_SECONDS:-2}

fail() {
  echo "idle-cpu.sh: $*" >&2
  exit 1
}

client="$build/src/main/Emberfall-opengl"
embrpack="$build/tools/embrpack/embrpack"
[ -x "$client" ] || fail "no client at $client (build the Emberfall-opengl target)"
[ -x "$embrpack" ] || fail "no data tool at $embrpack (build the embrpack target)"
for tool in Xvfb xwininfo; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (tools/install-deps.sh installs it)"
done

tmp=$(mktemp -d)
xvfb_pid=""
client_pid=""
cleanup() {
  if [ -n "$client_pid" ]; then kill "$client_pid" 2>/dev/null || true; wait "$client_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

n=200
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x1024x24 +extension GLX -nolisten tcp -noreset >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X$n" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
  sleep 0.1
done
[ -e "/tmp/.X11-unix/X$n" ] || fail "Xvfb :$n did not open its socket"
display=":$n"

mkdir -p "$tmp/work" "$tmp/xdg"
# The sample data as the build stages it: data/ with the fonts made from DejaVu Sans.
cmake --build "$build" --target sample_data >/dev/null || fail "the build cannot stage the sample data (target sample_data)"
"$embrpack" pack "$build/sample-data" "$tmp/work/data" >/dev/null

(cd "$tmp/work" && exec env DISPLAY="$display" LIBGL_ALWAYS_SOFTWARE=1 XDG_DATA_HOME="$tmp/xdg" "$client" >"$tmp/client.log" 2>&1) &
client_pid=$!

# The window counts once it is viewable: the client maps it when its main loop starts.
window=""
for _ in $(seq 1 300); do
  kill -0 "$client_pid" 2>/dev/null || fail "the client ended early: $(tail -n 20 "$tmp/client.log")"
  window=$(xwininfo -display "$display" -root -tree 2>/dev/null | awk '/\("embr" "embr"\)/ { print $1; exit }')
  if [ -n "$window" ] && xwininfo -display "$display" -id "$window" 2>/dev/null | grep -q "IsViewable"; then
    break
  fi
  window=""
  sleep 0.1
done
[ -n "$window" ] || fail "the client's window did not appear: $(tail -n 20 "$tmp/client.log")"
sleep "$settle"

ticks=$(getconf CLK_TCK)
# utime and stime are fields 14 and 15; the command name before them may hold spaces.
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }

start_wall=$(date +%s.%N)
start_client=$(cpu_ticks "$client_pid")
start_server=$(cpu_ticks "$xvfb_pid")
sleep "$seconds"
end_client=$(cpu_ticks "$client_pid")
end_server=$(cpu_ticks "$xvfb_pid")
end_wall=$(date +%s.%N)
kill -0 "$client_pid" 2>/dev/null || fail "the client ended while it was measured: $(tail -n 20 "$tmp/client.log")"

awk -v c0="$start_client" -v c1="$end_client" -v s0="$start_server" -v s1="$end_server" -v w0="$start_wall" \
  -v w1="$end_wall" -v hz="$ticks" 'BEGIN {
    wall = w1 - w0
    printf "client: %.3f CPU seconds per wall second over %.1f s at rest\n", (c1 - c0) / hz / wall, wall
    printf "X server: %.3f CPU seconds per wall second\n", (s1 - s0) / hz / wall
  }'
