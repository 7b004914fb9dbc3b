#!/usr/bin/env bash
# Builds and runs the game-file preparation benchmark (P1 cold install, P2 warm preparation).
# Usage: bench/gamefiles/run.sh [BUILD_DIR] [bench_gamefiles options: --assets N --reps N --latency-ms N
#        --work DIR --skip-sequential --check]
# BUILD_DIR defaults to build-bench-gamefiles; it is configured (Release, loopback endpoints, no desktop
# program) when it does not exist.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build-bench-gamefiles}"
[ $# -gt 0 ] && shift
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_APP=OFF -DQV_ENDPOINTS_PROFILE=loopback
fi
cmake --build "$build" --target bench_gamefiles
exec "$build/bench/gamefiles/bench_gamefiles" "$@"
