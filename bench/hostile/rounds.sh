#!/usr/bin/env bash
# Repeats the hostile-input end-to-end checks on a built loopback launcher: the burst of calls against a
# server that never answers, after an endless body, ROUNDS times in one program start (20 by default), and
# 100 second starts with an ill-formed link, besides the other checks of tests/e2e-hostile. Each round prints when its last answer came.
#   bench/hostile/rounds.sh BUILD_DIR [ROUNDS]
# BUILD_DIR is a loopback build (-DQV_ENDPOINTS_PROFILE=loopback) with the launcher and the fakes built.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:?usage: rounds.sh BUILD_DIR [ROUNDS]}" && pwd)"
export QV_HOSTILE_ROUNDS="${2:-20}" QV_HOSTILE_LINKS=100
# The environment ctest gives the end-to-end test, read from its registration.
eval "$(ctest --test-dir "$build" -R '^e2e_hostile$' --show-only=json-v1 |
  node -e 'const t = JSON.parse(require("fs").readFileSync(0, "utf8")).tests[0];
           for (const p of t.properties) if (p.name === "ENVIRONMENT")
             for (const kv of p.value) { const i = kv.indexOf("="); console.log(`export ${kv.slice(0, i)}=${JSON.stringify(kv.slice(i + 1))}`); }')"
exec "$root/tests/e2e/run.sh" node --test "$root/tests/e2e-hostile/hostile.test.mjs"
