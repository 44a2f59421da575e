#!/usr/bin/env bash
# Builds the release program, the C yardstick and the batch benchmark, and
# runs the benchmark: batches of 1000 and 4000 files against one C process
# that reads them all, and the batch's own peak memory up to 100,000 files.
# Arguments go to batch_scale_bench (see its first comment).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_BENCH=ON -DZEL_TESTS=OFF >&2
cmake --build build/bench --target batch_scale_bench >&2
model="$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo "machine: ${model:-unknown CPU}, $(uname -sr)"
exec build/bench/bench/batch_scale_bench "$@"
