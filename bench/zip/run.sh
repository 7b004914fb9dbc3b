#!/usr/bin/env bash
# Builds and runs the zip reader benchmark.
# Usage: bench/zip/run.sh [BUILD_DIR] [bench_zip options: --members N --reps N --work DIR --check]
# BUILD_DIR defaults to build-zip; it is configured (Release, no desktop program) when it does not exist.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build-zip}"
[ $# -gt 0 ] && shift
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_APP=OFF
fi
cmake --build "$build" --target bench_zip
exec "$build/bench/zip/bench_zip" "$@"
