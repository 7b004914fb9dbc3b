#!/usr/bin/env bash
# Builds and runs the log flood benchmark.
# Usage: bench/launch/run.sh [BUILD_DIR] [bench_log_flood options: --lines N --reps N]
# BUILD_DIR defaults to build-launch-bench; it is configured (Release, no desktop program) when it does not exist.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build-launch-bench}"
[ $# -gt 0 ] && shift
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_APP=OFF
fi
cmake --build "$build" --target bench_log_flood
exec "$build/bench/launch/bench_log_flood" "$@"
