#!/usr/bin/env bash
# test.sh — installs what is missing, builds, and runs the whole test suite:
# sanitizer build of the tests (ASan + UBSan), a short run of every fuzz target on
# its seed corpus, the include-layering check, then the plain build's tests.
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

echo "== fuzz targets"
bash scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONAVO_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
bash scripts/run-fuzz.sh build-fuzz "${FUZZ_SECONDS:-15}"

echo "== build and tests"
bash scripts/build.sh build
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300
