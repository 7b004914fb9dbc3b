#!/usr/bin/env bash
# P6, the game-asset scheme against the embedded-file scheme in the real web view:
#   QV_LAUNCHER_BIN=build/src/quorvane-launcher QV_UI_INDEX=build/config/ui-dist/index.html bench/look/run.sh [rounds]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
: "${QV_LAUNCHER_BIN:?set QV_LAUNCHER_BIN to the built quorvane-launcher}"
: "${QV_UI_INDEX:?set QV_UI_INDEX to the built interface index.html}"
export QV_LAUNCHER_BIN QV_UI_INDEX
export QV_LOOK_FIXTURE_SCRIPT="$here/../../tests/look/make_game_fixture.py"
exec "$here/../../tests/e2e/run.sh" node "$here/p6.mjs" "$@"
