#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (float-cast-overflow too,
# which GCC's "undefined" leaves out) in its own build directory and runs the whole suite there,
# the updater's tests included. The build, the X server and the test run are ./test.sh's; this
# chooses the build directory and the compiler flags and sets the sanitizers' options: UBSan
# halts on its first finding, LeakSanitizer checks every program at its exit.
#
#   tools/sanitize.sh
#
# EMBR_SANITIZE_BUILD_DIR (default build-sanitize) and EMBR_CMAKE_ARGS and EMBR_CTEST_ARGS (as
# for ./test.sh) change the defaults.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
here="$root/tools/sanitizers"

bash "$root/tools/install-deps.sh"

export EMBR_BUILD_DIR=${EMBR_SANITIZE_BUILD_DIR:-$root/build-sanitize}
# Benchmarks are not run here and fuzz targets have their own (clang) build. GCC's flow analysis
# under -fsanitize=address warns of uninitialised members inside the standard library's regex
# and function templates that the plain build does not see.
export EMBR_CMAKE_ARGS="-DEMBR_SANITIZE=address,undefined,float-cast-overflow -DEMBR_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS=-Wno-maybe-uninitialized ${EMBR_CMAKE_ARGS:-}"

# Libraries stay loaded until their program exits (keep_loaded.c says why); preloaded into
# every process of the run, which AddressSanitizer accepts only with verify_asan_link_order=0.
mkdir -p "$EMBR_BUILD_DIR"
keep_loaded="$EMBR_BUILD_DIR/keep_loaded.so"
case "$keep_loaded" in
  *[[:space:]:]*) echo "sanitize.sh: the build directory's path must hold no blank or colon (LD_PRELOAD splits on them): $EMBR_BUILD_DIR" >&2; exit 1 ;;
esac
cc -shared -fPIC -O2 -Wall -Wextra -Werror -o "$keep_loaded" "$here/keep_loaded.c" -ldl
export LD_PRELOAD="$keep_loaded${LD_PRELOAD:+:$LD_PRELOAD}"

# The options hold during the build as well: it runs the test programs to list their tests.
# - intercept_tls_get_addr=0: with glibc 2.36 the runtime's record of dynamically loaded TLS
#   blocks can hold a bogus range that crashes the leak checker's thread scan; those blocks are
#   allocated by the loader, which the leak checker counts as reachable without the record.
# - quarantine_size_mb=32: freed memory is held back for reuse; 32 MiB still catches a use
#   after free in any one test, and keeps a test's peak-memory figure about our code.
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:verify_asan_link_order=0:intercept_tls_get_addr=0:quarantine_size_mb=32${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

exec "$root/test.sh"
