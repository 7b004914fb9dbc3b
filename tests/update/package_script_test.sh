#!/usr/bin/env bash
# scripts/package against made-up build folders: which builds it packages (only a release build with a key
# other than the test key, unless a test package is asked for), the versions it takes (exactly those of
# versions.txt that the updater reads), and that a package never sits beside another package's signature.
#   tests/update/package_script_test.sh scripts/package
set -uo pipefail
unset QV_SIGN_KEY QV_PACKAGE_TEST_BUILD

script=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
keys="$here/keys"
work=$(mktemp -d "${TMPDIR:-/tmp}/qv-package-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A build folder with both programs and, when given, the cache lines.
make_build() {
  local dir="$work/$1"
  mkdir -p "$dir/src"
  printf 'launcher' >"$dir/src/quorvane-launcher"
  printf 'keeper' >"$dir/src/quorvane-game-keeper"
  if [ $# -gt 1 ]; then printf '%s\n' "${@:2}" >"$dir/CMakeCache.txt"; fi
  echo "$dir"
}
# Runs the script; its status, and its output in $work/said.
package() {
  env "$@" bash "$script" "${ARGS[@]}" >"$work/said" 2>&1
}

# -- the versions: exactly the updater's ------------------------------------------------------------------
bare=$(make_build bare)
accepted=()
n=0
while IFS= read -r line; do
  case "$line" in "" | "#"*) continue ;; esac
  verdict=${line%% *}
  version=""
  [ "$line" != "$verdict" ] && version=${line#* }
  n=$((n + 1))
  out="$work/v$n.zip"
  ARGS=("$bare" "$version" "$out")
  package QV_PACKAGE_TEST_BUILD=1
  status=$?
  if [ "$verdict" = accept ]; then
    [ $status -eq 0 ] || fail "\`$version\` is refused: $(cat "$work/said")"
    [ $status -eq 0 ] && accepted+=("$out" "$version")
  else
    [ $status -eq 0 ] && fail "\`$version\` is packaged"
    [ -e "$out" ] && fail "\`$version\` left a package"
  fi
done <"$here/versions.txt"
# Each accepted version is the package's own.
python3 - "${accepted[@]}" <<'EOF' || fail "a package does not carry its version"
import json, sys, zipfile
args = sys.argv[1:]
wrong = [v for z, v in zip(args[::2], args[1::2]) if json.loads(zipfile.ZipFile(z).read("version.json"))["version"] != v]
if wrong: print("\n".join(wrong), file=sys.stderr)
sys.exit(1 if wrong else 0)
EOF

# -- the build folders: only a release build with its own key --------------------------------------------
release_key=$(base64 -w0 "$keys/other.pub")
test_key=$(base64 -w0 "$keys/test.pub")
# The test key's line without its comment is still the test key.
test_key_bare=$(tail -n 1 "$keys/test.pub" | base64 -w0)
version_line="CMAKE_PROJECT_VERSION:STATIC=0.1.34"
release="QV_ENDPOINTS_PROFILE:STRING=release"
cases=(
  # name | refused (1) or packaged (0) | cache lines (none: no cache), separated by "|"
  "no-cache;1;"
  "loopback;1;QV_ENDPOINTS_PROFILE:STRING=loopback|QV_UPDATE_PUBKEY:STRING=|$version_line"
  "no-profile;1;QV_UPDATE_PUBKEY:STRING=$release_key|$version_line"
  "no-key;1;$release|QV_UPDATE_PUBKEY:STRING=|$version_line"
  "test-key;1;$release|QV_UPDATE_PUBKEY:STRING=$test_key|$version_line"
  "test-key-bare;1;$release|QV_UPDATE_PUBKEY:STRING=$test_key_bare|$version_line"
  "not-a-key;1;$release|QV_UPDATE_PUBKEY:STRING=$(printf 'not a key' | base64 -w0)|$version_line"
  "release;0;$release|QV_UPDATE_PUBKEY:STRING=$release_key|$version_line"
)
for c in "${cases[@]}"; do
  IFS=';' read -r name refused lines <<<"$c"
  if [ -n "$lines" ]; then
    IFS='|' read -r -a cache <<<"$lines"
    dir=$(make_build "$name" "${cache[@]}")
  else
    dir=$(make_build "$name")
  fi
  out="$work/$name.zip"
  ARGS=("$dir" 0.1.34 "$out")
  package QV_PACKAGE_TEST_BUILD=
  status=$?
  if [ "$refused" = 1 ]; then
    [ $status -eq 0 ] && fail "$name: packaged without QV_PACKAGE_TEST_BUILD=1"
    [ -e "$out" ] && fail "$name: left a package"
    package QV_PACKAGE_TEST_BUILD=1
    status=$?
    [ $status -eq 0 ] && grep -q "TEST package" "$work/said" || fail "$name: no test package with QV_PACKAGE_TEST_BUILD=1"
  else
    [ $status -eq 0 ] || fail "$name: refused: $(cat "$work/said")"
    grep -q "TEST package" "$work/said" && fail "$name: called a test package"
  fi
done

# -- the signature: never another package's ---------------------------------------------------------------
if command -v minisign >/dev/null; then
  dir=$(make_build signed "$release" "QV_UPDATE_PUBKEY:STRING=$release_key" "$version_line")
  out="$work/signed.zip"
  ARGS=("$dir" 0.1.34 "$out")
  package QV_SIGN_KEY="$keys/test.key" || fail "the signed package: $(cat "$work/said")"
  minisign -V -q -p "$keys/test.pub" -m "$out" >/dev/null || fail "the signature does not verify"
  printf 'launcher 2' >"$dir/src/quorvane-launcher"
  package QV_SIGN_KEY= || fail "the unsigned package: $(cat "$work/said")"
  [ -e "$out.minisig" ] && fail "a run without a key left the earlier package's signature beside the new one"
  package QV_SIGN_KEY="$keys/test.key" || fail "signed again: $(cat "$work/said")"
  package QV_SIGN_KEY="$work/no-such.key" && fail "a signing failure is reported as success"
  [ -e "$out.minisig" ] && fail "a failed signing left the earlier package's signature beside the new one"
  [ -n "$(find "$work" -maxdepth 1 -name '*.tmp')" ] && fail "temporary files are left behind"
else
  echo "minisign is missing: the signature cases are left out" >&2
fi

[ $failures -eq 0 ] && echo "all cases pass"
exit $((failures > 0))
