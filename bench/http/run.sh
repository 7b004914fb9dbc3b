#!/usr/bin/env bash
# Builds and runs the connection benchmark (eight community commands at start-up over a 20 ms link).
# Usage: bench/http/run.sh [BUILD_DIR] [bench_connections options: --rounds N --latency-ms N --check]
# BUILD_DIR defaults to build-bench-http; it is configured (Release, loopback endpoints, no desktop
# program) when it does not exist.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build-bench-http}"
[ $# -gt 0 ] && shift
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_APP=OFF -DQV_ENDPOINTS_PROFILE=loopback
fi
cmake --build "$build" --target bench_connections
exec "$build/bench/http/bench_connections" "$@"
