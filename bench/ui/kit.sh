#!/usr/bin/env bash
# The game-look kit's cold-start font build and its draw times for 500 formatted item names, in the
# real engine with the fixture game client:
#   QV_LAUNCHER_BIN=build-test/src/quorvane-launcher bench/ui/kit.sh [frames]
# Needs a test build (the kit's gallery page of the loopback profile).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
: "${QV_LAUNCHER_BIN:?set QV_LAUNCHER_BIN to a test build of quorvane-launcher}"
export QV_LAUNCHER_BIN
exec "$here/../../tests/e2e/run.sh" node "$here/kit.mjs" "$@"
