#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the suite, the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets for a bounded time.
#   ./test.sh            everything
#   ./test.sh --quick    the suite once, without sanitizers and fuzzing
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
quick=0
[ "${1:-}" = "--quick" ] && quick=1
jobs=$(nproc)

scripts/install-deps.sh test

run_ctest() {
  local dir=$1; shift
  if command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a -s "-screen 0 1366x768x24" ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@"
  else
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@"
  fi
}

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
run_ctest build

if [ $quick -eq 0 ]; then
  echo "== sanitizers =="
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVLM_SANITIZE=ON >/dev/null
  cmake --build build-asan -j"$jobs"
  # Office conversions prove nothing more under sanitizers and are slow; skip them there.
  VLM_SKIP_OFFICE=1 ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$here/tests/lsan.supp" \
    UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan

  echo "== fuzzing =="
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVLM_FUZZ=ON >/dev/null
  cmake --build build-fuzz -j"$jobs"
  scripts/run-fuzzers.sh build-fuzz/bin "${VLM_FUZZ_SECONDS:-60}"
fi
