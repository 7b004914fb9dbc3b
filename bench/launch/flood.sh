#!/usr/bin/env bash
# Runs the log flood against a built launcher and keeper (display and D-Bus of their own):
#   QV_LAUNCHER_BIN=build/src/quorvane-launcher QV_KEEPER_BIN=build/src/quorvane-game-keeper \
#     bench/launch/flood.sh [lines per second] [seconds]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
: "${QV_LAUNCHER_BIN:?set QV_LAUNCHER_BIN to the built quorvane-launcher}"
: "${QV_KEEPER_BIN:?set QV_KEEPER_BIN to the built quorvane-game-keeper}"
export QV_LAUNCHER_BIN QV_KEEPER_BIN
exec "$here/../../tests/e2e/run.sh" node "$here/flood.mjs" "$@"
