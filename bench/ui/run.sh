#!/usr/bin/env bash
# Floods the launch store with log events in the real engine and reports the main thread's busy time:
#   QV_LAUNCHER_BIN=build-test/src/quorvane-launcher bench/ui/run.sh
# Needs a test build (the gallery page of the loopback profile).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
: "${QV_LAUNCHER_BIN:?set QV_LAUNCHER_BIN to a test build of quorvane-launcher}"
export QV_LAUNCHER_BIN
exec "$here/../../tests/e2e/run.sh" node "$here/log_flood.mjs" "$@"
