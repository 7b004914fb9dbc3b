#!/usr/bin/env bash
# Floods the launch store with log events in the real engine, signed in, and reports the main thread's
# busy time (the gallery's log tail, then the Play page's log drawer):
#   QV_LAUNCHER_BIN=build-test/src/quorvane-launcher \
#   QV_FAKE_MICROSOFT_BIN=build-test/tests/support/qv_fake_microsoft_server \
#   QV_LOOPBACK_PORT=<the build's port> QV_LOOPBACK_CA_DIR=build-test/loopback-ca bench/ui/run.sh [seconds [rounds]]
# Needs a test build (the loopback profile, which carries the gallery page).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
: "${QV_LAUNCHER_BIN:?set QV_LAUNCHER_BIN to a test build of quorvane-launcher}"
: "${QV_FAKE_MICROSOFT_BIN:?set QV_FAKE_MICROSOFT_BIN to qv_fake_microsoft_server of the build}"
: "${QV_LOOPBACK_PORT:?set QV_LOOPBACK_PORT to the loopback port of the build}"
: "${QV_LOOPBACK_CA_DIR:?set QV_LOOPBACK_CA_DIR to the loopback CA folder of the build}"
export QV_LAUNCHER_BIN QV_FAKE_MICROSOFT_BIN QV_LOOPBACK_PORT QV_LOOPBACK_CA_DIR
exec "$here/../../tests/e2e/run.sh" node "$here/log_flood.mjs" "$@"
