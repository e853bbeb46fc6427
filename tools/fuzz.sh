#!/usr/bin/env bash
# tools/fuzz.sh [seconds] [name-regex]
#
# Builds the libFuzzer targets (clang, -DEMBR_FUZZ=ON, address and undefined-behaviour sanitizers)
# in their own build directory and runs every target, or those whose name matches the regex, for
# the given seconds each (default 60) on a copy of its seed corpus. Fails when any target finds a
# crash, a leak, a time-out, an out-of-memory or a sanitizer report; what it found is kept under
# <build>/fuzz-findings/<target>/. CI runs `tools/fuzz.sh 10` as a smoke run.
#
# Settings from the environment:
#   EMBR_FUZZ_BUILD_DIR   build directory (default build-fuzz/ of the tree)
#   EMBR_FUZZ_PARALLEL    targets run at the same time (default: half the cores, at most 4)
#   EMBR_FUZZ_BUILD_JOBS  compile jobs (default: every core)
#   EMBR_FUZZ_NICE        niceness of the fuzzing processes (default 0)
#   EMBR_FUZZ_SKIP_BUILD  1: run what the build directory holds, without configuring or building
# The targets that draw or use the clipboard get an X server of this script's own (Xvfb); without
# Xvfb they skip every input and say so.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-60}
pattern=${2:-.}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: tools/fuzz.sh [seconds > 0] [name-regex]" >&2
  exit 2
fi

build=${EMBR_FUZZ_BUILD_DIR:-$root/build-fuzz}
cores=$(nproc)
parallel=${EMBR_FUZZ_PARALLEL:-$(( cores / 2 > 4 ? 4 : (cores / 2 > 0 ? cores / 2 : 1) ))}
build_jobs=${EMBR_FUZZ_BUILD_JOBS:-$cores}
niceness=${EMBR_FUZZ_NICE:-0}

started=$(date +%s)
if [ "${EMBR_FUZZ_SKIP_BUILD:-0}" != 1 ]; then
  bash tools/install-deps.sh
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DEMBR_FUZZ=ON -DEMBR_SANITIZE=undefined,float-cast-overflow \
    -DEMBR_BUILD_TESTS=OFF -DEMBR_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" -j "$build_jobs" --target fuzzers
fi
rm -rf "$build/fuzz-findings"
built=$(date +%s)
echo "fuzz.sh: built in $(( built - started )) s"

manifest=$build/fuzz/fuzz-targets.txt
selected=()
while read -r name _; do
  [ -n "$name" ] && [[ "$name" =~ $pattern ]] && selected+=("$name")
done < "$manifest"
if [ ${#selected[@]} -eq 0 ]; then
  echo "fuzz.sh: no target matches '$pattern'" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/embr-fuzz-run.XXXXXX")
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The X server, only when a selected target needs one. It picks its display number itself.
needs_display=0
while read -r name _ _ _ display _; do
  for s in "${selected[@]}"; do
    if [ "$s" = "$name" ] && [ "$display" = 1 ]; then needs_display=1; fi
  done
done < "$manifest"
if [ "$needs_display" = 1 ]; then
  if command -v Xvfb >/dev/null; then
    # Started from a subshell, so that it is no job of this shell: waiting for the targets does
    # not wait for it.
    (Xvfb -displayfd 3 -screen 0 1280x1024x24 +extension GLX -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
      echo $! >"$work/xvfb.pid")
    xvfb_pid=$(cat "$work/xvfb.pid")
    for _ in $(seq 1 300); do
      [ -s "$work/display" ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    if [ -s "$work/display" ]; then
      export DISPLAY=":$(head -n 1 "$work/display")"
      echo "fuzz.sh: Xvfb on $DISPLAY for the targets that draw"
    else
      echo "fuzz.sh: Xvfb did not start; the targets that need a display skip their inputs" >&2
      unset DISPLAY
    fi
  else
    echo "fuzz.sh: no Xvfb; the targets that need a display skip their inputs" >&2
    unset DISPLAY
  fi
fi
export LIBGL_ALWAYS_SOFTWARE=1
export QT_QPA_PLATFORM=offscreen
# Every sanitizer report ends the target, so that libFuzzer keeps the input.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

# Runs one target; writes its summary line to $work/<name>.result and its output to $work/<name>.log.
run_target() {
  local name=$1 program=$2 seeds=$3 max_len=$4
  shift 5
  local dir=$work/$name
  mkdir -p "$dir/corpus" "$dir/artifacts" "$dir/tmp"
  if [ -d "$seeds" ]; then cp -r "$seeds/." "$dir/corpus/"; fi
  local status=0
  TMPDIR=$dir/tmp nice -n "$niceness" "$program" -max_total_time="$seconds" -max_len="$max_len" -timeout=30 \
    -rss_limit_mb=3072 -print_final_stats=1 -artifact_prefix="$dir/artifacts/" "$@" "$dir/corpus" \
    >"$work/$name.log" 2>&1 || status=$?
  local runs corpus speed verdict
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$name.log" | tail -n 1)
  corpus=$(find "$dir/corpus" -type f | wc -l)
  verdict=ok
  if [ "$status" -ne 0 ] || grep -qE "ERROR: (Address|Leak|Undefined)Sanitizer|runtime error:|==ERROR: libFuzzer" "$work/$name.log"; then
    verdict="FAILED (exit $status)"
    mkdir -p "$build/fuzz-findings/$name"
    cp -r "$dir/artifacts/." "$build/fuzz-findings/$name/" 2>/dev/null || true
    cp "$work/$name.log" "$build/fuzz-findings/$name/log.txt"
  fi
  if grep -q "every input is skipped" "$work/$name.log"; then verdict="$verdict (skipped: no display)"; fi
  printf '%-22s %10s runs %8s/s %6s corpus files  %s\n' "$name" "${runs:-0}" "${speed:-0}" "$corpus" "$verdict" >"$work/$name.result"
}

echo "fuzz.sh: ${#selected[@]} targets, $seconds s each, $parallel at a time"
while read -r name program seeds max_len display flags; do
  match=0
  for s in "${selected[@]}"; do [ "$s" = "$name" ] && match=1; done
  [ "$match" = 1 ] || continue
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  # shellcheck disable=SC2086 # the flags are words
  run_target "$name" "$program" "$seeds" "$max_len" "$display" $flags &
done < "$manifest"
wait

failed=0
for name in "${selected[@]}"; do
  cat "$work/$name.result"
  if grep -q FAILED "$work/$name.result"; then
    failed=1
    echo "---- $name:"
    grep -E -A 30 "ERROR: |runtime error:|deadly signal|Test unit written" "$work/$name.log" | head -n 60
  fi
done
echo "fuzz.sh: done in $(( $(date +%s) - started )) s (build $(( built - started )) s)"
if [ "$failed" -ne 0 ]; then
  echo "fuzz.sh: findings kept in $build/fuzz-findings/" >&2
  exit 1
fi
