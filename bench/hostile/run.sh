#!/usr/bin/env bash
# Builds and runs the answer-memory benchmark.
# Usage: bench/hostile/run.sh [BUILD_DIR] [bench_body_memory options: --check]
# BUILD_DIR defaults to build-bench; it is configured (Release, no desktop program) when it does not exist.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build-bench}"
[ $# -gt 0 ] && shift
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_APP=OFF
fi
cmake --build "$build" --target bench_body_memory
exec "$build/bench/hostile/bench_body_memory" "$@"
