#!/usr/bin/env bash
# test.sh — installs what is missing, builds, and runs the whole test suite:
# sanitizer build of the tests (ASan + UBSan), the thread tests under ThreadSanitizer,
# a short run of every fuzz target on its seed corpus, the include-layering check,
# then the plain build's tests.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
jobs=$(nproc 2>/dev/null || echo 2)

bash scripts/install-deps.sh

echo "== include layering"
python3 scripts/check-includes.py

echo "== sanitizer build (ASan + UBSan)"
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DSONAVO_SANITIZE=ON -DSONAVO_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 300

echo "== thread tests under ThreadSanitizer"
tsan_tests=(msgkit_system_ThreadTest msgkit_util_ObjectPoolTest msgkit_util_LogTest
            msgkit_reflector_MessageTransceiverThreadTest msgkit_reflector_FilterSessionFactoryTest
            msgkit_qtsupport_QMessageTransceiverThreadTest msgkit_qtsupport_QMessageTransceiverThreadPoolTest
            msgkit_dataio_RS232DataIOTest msgkit_dataio_ChildProcessDataIOTest)
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSONAVO_TSAN=ON -DSONAVO_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target "${tsan_tests[@]}"
for t in "${tsan_tests[@]}"; do
  QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    "build-tsan/tests/$t" --gtest_brief=1
done

echo "== fuzz targets"
bash scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONAVO_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
bash scripts/run-fuzz.sh build-fuzz "${FUZZ_SECONDS:-15}"

echo "== build and tests"
bash scripts/build.sh build
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300
