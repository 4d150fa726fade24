#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 16 under AddressSanitizer and UndefinedBehaviorSanitizer, then
# runs each for FUZZ_SECONDS (60 by default) from its seed corpus in fuzz/corpus/<target>/. New inputs go
# to build-fuzz/corpus/<target>/; a crash stops the script and leaves its input as build-fuzz/crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
jobs=${JOBS:-$(nproc)}
targets=(read_signed_manifest read_signed_capability)

# libstdc++ 12's <expected> asks for the concepts level that clang 16 implements but does not announce.
CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVEL_FUZZ=ON -DORVEL_SHELL=OFF -DORVEL_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS=-D__cpp_concepts=202002L -Wno-macro-redefined" >/dev/null
cmake --build build-fuzz -j "$jobs" --target "${targets[@]/#/fuzz-}"

for target in "${targets[@]}"; do
  echo "== fuzz $target (${seconds}s)"
  mkdir -p "build-fuzz/corpus/$target"
  "build-fuzz/fuzz/fuzz-$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix=build-fuzz/ "build-fuzz/corpus/$target" "fuzz/corpus/$target"
done
