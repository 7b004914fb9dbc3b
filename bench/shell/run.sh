#!/usr/bin/env bash
# Runs the shell benchmark against a built launcher:
#   QV_LAUNCHER_BIN=build/src/quorvane-launcher bench/shell/run.sh [starts]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
: "${QV_LAUNCHER_BIN:?set QV_LAUNCHER_BIN to the built quorvane-launcher}"
export QV_LAUNCHER_BIN
exec "$here/../../tests/e2e/run.sh" node "$here/startup.mjs" "$@"
