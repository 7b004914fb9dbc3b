#!/usr/bin/env bash
# Builds and runs the content synchronisation benchmark.
# Usage: bench/sync/run.sh [BUILD_DIR] [bench_sync options: --files N --file-kib N --download-mib N --check]
# BUILD_DIR defaults to build-sync; it is configured (Release, no desktop program) when it does not exist.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build-sync}"
[ $# -gt 0 ] && shift
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_APP=OFF
fi
cmake --build "$build" --target bench_sync
exec "$build/bench/sync/bench_sync" "$@"
