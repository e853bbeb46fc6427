#!/usr/bin/env bash
# Builds the tests that exercise our own threads with ThreadSanitizer, in a build directory of
# their own, and runs them; any data race it reports fails the run. Only these programs: the rest
# of the suite runs under AddressSanitizer and UndefinedBehaviorSanitizer (tools/sanitize.sh),
# which cannot share a build with this one.
#
#   tools/tsan.sh
#
# EMBR_TSAN_BUILD_DIR (default build-tsan) changes the build directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${EMBR_TSAN_BUILD_DIR:-$root/build-tsan}

# The minimap's block lock: lookups from a second thread while the main thread creates blocks;
# the web login and the game token, whose requests run on the task thread and post their results.
targets=(minimap_thread_tests web_login_tests)
tests='^MinimapThread|WebLogin|GameToken'

bash "$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEMBR_SANITIZE=thread -DEMBR_BUILD_BENCH=OFF
cmake --build "$build" --target "${targets[@]}"
# halt_on_error: the first race fails its test instead of scrolling past.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
ctest --test-dir "$build" -R "$tests" --output-on-failure --no-tests=error
