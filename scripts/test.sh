#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#  1. the full build (console, harness, benchmarks) and all of its tests;
#  2. the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer;
#  3. the fuzz targets, about a minute each (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

echo "== build"
bash scripts/build.sh build -DORVEL_WERROR=ON
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== sanitizers"
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DORVEL_SANITIZE=ON -DORVEL_SHELL=OFF -DORVEL_BENCH=OFF -DORVEL_WERROR=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== fuzz"
bash scripts/fuzz.sh
