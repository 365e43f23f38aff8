#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the suite; then the engines' tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets for a bounded time,
# both from one clang tree built with the sanitizers and the fuzzers' coverage; last, the platform
# tests under ThreadSanitizer.
#   ./test.sh            everything
#   ./test.sh --quick    the suite once, without sanitizers and fuzzing
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
quick=0
[ "${1:-}" = "--quick" ] && quick=1
jobs=$(nproc)
phase_name="install"
phase_start=$SECONDS
phase() {  # ends the running phase with its time and starts the next one
  echo "== $phase_name: $((SECONDS - phase_start)) s (total $SECONDS s)${1:+; next: $1} =="
  phase_name=${1:-}
  phase_start=$SECONDS
}

# The real templates and theses. A clone on its own has none: the tests that read them say they
# were skipped and the rest run; VLM_REQUIRE_CORPUS (CI sets it) makes their absence a failure.
corpus="${VLM_CORPUS_DIR:-$here/../shared/corpus}"
export VLM_CORPUS_DIR="$corpus"
if [ ! -d "$corpus" ] && [ -n "${VLM_REQUIRE_CORPUS:-}" ] && [ "$VLM_REQUIRE_CORPUS" != 0 ]; then
  echo "未找到真实文档目录 $corpus（可用 VLM_CORPUS_DIR 指定），而 VLM_REQUIRE_CORPUS 要求运行真实文档测试" >&2
  exit 1
fi

scripts/install-deps.sh test

run_ctest() {
  local dir=$1 status=0; shift
  # Each skipped real-document test leaves a line naming its program here (tests/support).
  export VLM_SKIP_LOG="$here/$dir/corpus-skips.log"
  rm -f "$VLM_SKIP_LOG"
  if command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a -s "-screen 0 1366x768x24" ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@" || status=$?
  else
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@" || status=$?
  fi
  if [ -s "$VLM_SKIP_LOG" ]; then
    sort "$VLM_SKIP_LOG" | uniq -c | while read -r n program; do
      echo "$program：未找到真实文档目录 $corpus（可用 VLM_CORPUS_DIR 指定）：跳过 $n 项真实文档测试"
    done
  fi
  return $status
}

# Ninja where installed: it schedules every target's files across the cores at once. A tree
# configured before keeps its generator.
generator() {
  if [ ! -f "$1/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then echo "-GNinja"; fi
}

phase "build"
cmake -S . -B build $(generator build) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVLM_TESTS=ON -DVLM_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
phase "suite"
# The office converter's profiles are made afresh once per run and shared by its tests.
rm -rf build/office-profiles
run_ctest build

if [ $quick -eq 0 ]; then
  phase "sanitizer and fuzzing build"
  # Office conversions prove nothing more under sanitizers and are slow; the window is tested
  # above, so this tree holds the engines, their tests and the fuzz targets.
  CC=clang CXX=clang++ cmake -S . -B build-san $(generator build-san) -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
    -DVLM_TESTS=ON -DVLM_WERROR=ON -DVLM_SANITIZE=ON -DVLM_FUZZ=ON >/dev/null
  cmake --build build-san -j"$jobs"
  phase "suite under sanitizers"
  VLM_SKIP_OFFICE=1 ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$here/tests/lsan.supp" \
    UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-san
  phase "fuzzing"
  scripts/run-fuzzers.sh build-san/bin "${VLM_FUZZ_SECONDS:-60}"
  phase "thread sanitizer build and platform tests"
  # The tree's slot pool is compiled out under AddressSanitizer; this tree keeps it, so that the
  # platform tests that hand trees between threads are checked for races. They run no command.
  CC=clang CXX=clang++ cmake -S . -B build-tsan $(generator build-tsan) -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
    -DVLM_TESTS=ON -DVLM_WERROR=ON -DVLM_TSAN=ON >/dev/null
  cmake --build build-tsan --target test_platform -j"$jobs"
  TSAN_OPTIONS="halt_on_error=1" build-tsan/bin/test_platform --gtest_filter='-Commands.*' --gtest_brief=1
fi
phase
