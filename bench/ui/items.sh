#!/usr/bin/env bash
# Item icons and the 3-D character: the inventory grid's first draw (cold and warm icon cache), the idling
# model's frame rate and WebGL objects and memory after repeated mounts of the character view, in the real
# engine with the fixture game client:
#   QV_LAUNCHER_BIN=build-test/src/quorvane-launcher bench/ui/items.sh [cycles]
# Needs a test build (the kit's gallery page of the loopback profile).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
: "${QV_LAUNCHER_BIN:?set QV_LAUNCHER_BIN to a test build of quorvane-launcher}"
export QV_LAUNCHER_BIN
exec "$here/../../tests/e2e/run.sh" node "$here/items.mjs" "$@"
