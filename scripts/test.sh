#!/usr/bin/env bash
# test.sh — installs what is missing, builds, and runs the whole test suite:
#   1. the include-layering check;
#   2. one sanitizer build (clang, ASan + UBSan) of the libraries, every test program, every
#      fuzz target (the libraries carry the fuzzer's coverage instrumentation) and the
#      benchmarks (compiled to objects only; they are linked and run in an optimized build);
#   3. the files changed by the last commits, each compiled on its own (check-standalone.py);
#   4. every test;
#   5. the thread tests again, built alone under ThreadSanitizer;
#   6. every fuzz target over its seeds, then a fixed fuzzing budget (run-fuzz.sh).
# Each phase prints how long it took.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
jobs=$(nproc 2>/dev/null || echo 2)
# Most of a test's time is spent waiting on sockets, child programs and time-outs, not
# on a core: run three times as many tests as there are cores (on two cores, 4 at a time
# kept them 75% busy, 6 at a time 88%, and took a tenth less time).
test_jobs=$(( jobs * 3 ))

started=$(date +%s)
phase_start=$started
phase() {
  local now; now=$(date +%s)
  if [ -n "${phase_name:-}" ]; then
    echo "== ${phase_name}: $(( now - phase_start )) s"
  fi
  phase_name=$1; phase_start=$now
  [ -n "$phase_name" ] && echo "== $phase_name"
  return 0
}

phase "install missing packages"
bash scripts/install-deps.sh

phase "include layering"
python3 scripts/check-includes.py

phase "sanitizer build (clang, ASan + UBSan): libraries, tests, fuzz targets, benchmarks"
# Static libraries: shared ones (SONAVO_SHARED_LIBS) save about 30 s of linking on two cores
# but start each of the several thousand test processes about 6 ms later, which costs as much.
bash scripts/build.sh build-san -DCMAKE_BUILD_TYPE=Debug -DSONAVO_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

phase "recently changed files compile on their own (the unity build hides missing includes)"
python3 scripts/check-standalone.py build-san -j "$jobs"

phase "tests under ASan + UBSan"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-san -j "$test_jobs" --output-on-failure --timeout 300

phase "thread tests under ThreadSanitizer (build and run)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSONAVO_TSAN=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-tsan -j "$jobs" --target thread_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan -j "$test_jobs" --output-on-failure --timeout 300

phase "fuzz targets"
bash scripts/run-fuzz.sh build-san "${FUZZ_SECONDS:-60}"

phase ""
echo "== all passed in $(( $(date +%s) - started )) s"
