#!/usr/bin/env bash
# scripts/package against made-up build folders: which builds it packages (only a release build with a key
# other than the test key whose programs carry the build mark of that profile and key, unless a test package
# is asked for), the versions it takes (exactly those of versions.txt that the updater reads), and that a
# package never sits beside another package's signature. With the programs and cache of a test build, also
# that build's own programs under a cache made to say release.
#   tests/update/package_script_test.sh scripts/package [LAUNCHER KEEPER CMAKECACHE]
set -uo pipefail
unset QV_SIGN_KEY QV_PACKAGE_TEST_BUILD

# The signature cases need the minisign tool (scripts/install-deps installs it): a machine without it fails
# here rather than passing without them.
if ! command -v minisign >/dev/null; then
  echo "FAIL: minisign is missing (scripts/install-deps installs it), so the signature cases cannot run" >&2
  exit 1
fi

script=$(realpath "$1")
real=("${@:2}")
here=$(cd "$(dirname "$0")" && pwd)
keys="$here/keys"
work=$(mktemp -d "${TMPDIR:-/tmp}/qv-package-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

release_key=$(base64 -w0 "$keys/other.pub")
test_key=$(base64 -w0 "$keys/test.pub")
# The same keys' lines without their comments are still the same keys.
release_key_bare=$(tail -n 1 "$keys/other.pub" | base64 -w0)
test_key_bare=$(tail -n 1 "$keys/test.pub" | base64 -w0)

# The build mark (cmake/build_mark.hpp.in) a program of these settings carries: "release" (the release
# profile and the release key), "release-bare" (that key without its comment), "test-key", "no-key",
# "loopback" (a loopback build's: the test key); "none" is no mark at all.
mark_of() {
  local profile=release key
  case $1 in
    release) key=$release_key ;;
    release-bare) key=$release_key_bare ;;
    test-key) key=$test_key ;;
    no-key) key="" ;;
    loopback) profile=loopback key=$test_key ;;
    none) return ;;
  esac
  printf '\0quorvane-build-mark;profile=%s;update-key=%s;\0' "$profile" "$key"
}
# A build folder with both programs, carrying the marks named by MARKS ("launcher,keeper", or one for both),
# and, when given, the cache lines: make_build NAME MARKS [LINE...]
make_build() {
  local dir="$work/$1" launcher_mark=${2%,*} keeper_mark=${2#*,}
  mkdir -p "$dir/src"
  { printf 'launcher'; mark_of "$launcher_mark"; } >"$dir/src/quorvane-launcher"
  { printf 'keeper'; mark_of "$keeper_mark"; } >"$dir/src/quorvane-game-keeper"
  if [ $# -gt 2 ]; then printf '%s\n' "${@:3}" >"$dir/CMakeCache.txt"; fi
  echo "$dir"
}
# Runs the script; its status, and its output in $work/said.
package() {
  env "$@" bash "$script" "${ARGS[@]}" >"$work/said" 2>&1
}

# -- the versions: exactly the updater's ------------------------------------------------------------------
bare=$(make_build bare none)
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

# -- the build folders: only a release build with its own key, and programs built so ----------------------
version_line="CMAKE_PROJECT_VERSION:STATIC=0.1.34"
release="QV_ENDPOINTS_PROFILE:STRING=release"
release_cache="$release|QV_UPDATE_PUBKEY:STRING=$release_key|$version_line"
cases=(
  # name | refused (1) or packaged (0) | the programs' marks | cache lines (none: no cache), separated by "|"
  "no-cache;1;release;"
  "loopback;1;loopback;QV_ENDPOINTS_PROFILE:STRING=loopback|QV_UPDATE_PUBKEY:STRING=|$version_line"
  "no-profile;1;release;QV_UPDATE_PUBKEY:STRING=$release_key|$version_line"
  "no-key;1;no-key;$release|QV_UPDATE_PUBKEY:STRING=|$version_line"
  "test-key;1;test-key;$release|QV_UPDATE_PUBKEY:STRING=$test_key|$version_line"
  "test-key-bare;1;test-key;$release|QV_UPDATE_PUBKEY:STRING=$test_key_bare|$version_line"
  "not-a-key;1;release;$release|QV_UPDATE_PUBKEY:STRING=$(printf 'not a key' | base64 -w0)|$version_line"
  "release;0;release;$release_cache"
  # The same key without its comment is the same key.
  "release-key-bare;0;release-bare;$release_cache"
  # A release cache over programs of other settings: a folder configured again and not built again.
  "loopback-programs;1;loopback;$release_cache"
  "loopback-keeper;1;release,loopback;$release_cache"
  "test-key-programs;1;test-key;$release_cache"
  "no-key-launcher;1;no-key,release;$release_cache"
  "no-keeper-mark;1;release,none;$release_cache"
)
for c in "${cases[@]}"; do
  IFS=';' read -r name refused marks lines <<<"$c"
  if [ -n "$lines" ]; then
    IFS='|' read -r -a cache <<<"$lines"
    dir=$(make_build "$name" "$marks" "${cache[@]}")
  else
    dir=$(make_build "$name" "$marks")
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

# -- a loopback folder configured again for release and not built again: its real programs -----------------
# Each real program in turn, beside a program with the release mark, under the test build's own cache made
# to say release with the release key: refused, by what the real program's mark says.
if [ ${#real[@]} -eq 3 ]; then
  programs=(quorvane-launcher "${real[0]}" quorvane-game-keeper "${real[1]}")
  for ((i = 0; i < 4; i += 2)); do
    program=${programs[i]}
    dir=$(make_build "real-$program" release)
    ln -sf "$(realpath "${programs[i + 1]}")" "$dir/src/$program"
    sed -e 's/^QV_ENDPOINTS_PROFILE:\([A-Z]*\)=.*/QV_ENDPOINTS_PROFILE:\1=release/' \
        -e "s|^QV_UPDATE_PUBKEY:\([A-Z]*\)=.*|QV_UPDATE_PUBKEY:\1=$release_key|" "${real[2]}" >"$dir/CMakeCache.txt"
    built=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$dir/CMakeCache.txt")
    ARGS=("$dir" "$built" "$work/real-$program.zip")
    package QV_PACKAGE_TEST_BUILD=
    status=$?
    [ $status -eq 0 ] && fail "the test build's $program under a release cache is packaged"
    grep -q "src/$program was built with the loopback profile, while CMakeCache.txt says release" "$work/said" ||
      fail "the test build's $program under a release cache: not refused for its loopback mark: $(cat "$work/said")"
  done
elif [ ${#real[@]} -ne 0 ]; then
  fail "the test build is given as LAUNCHER KEEPER CMAKECACHE"
fi

# -- the signature: never another package's ---------------------------------------------------------------
dir=$(make_build signed release "$release" "QV_UPDATE_PUBKEY:STRING=$release_key" "$version_line")
out="$work/signed.zip"
ARGS=("$dir" 0.1.34 "$out")
package QV_SIGN_KEY="$keys/test.key" || fail "the signed package: $(cat "$work/said")"
minisign -V -q -p "$keys/test.pub" -m "$out" >/dev/null || fail "the signature does not verify"
{ printf 'launcher 2'; mark_of release; } >"$dir/src/quorvane-launcher"
package QV_SIGN_KEY= || fail "the unsigned package: $(cat "$work/said")"
[ -e "$out.minisig" ] && fail "a run without a key left the earlier package's signature beside the new one"
package QV_SIGN_KEY="$keys/test.key" || fail "signed again: $(cat "$work/said")"
package QV_SIGN_KEY="$work/no-such.key" && fail "a signing failure is reported as success"
[ -e "$out.minisig" ] && fail "a failed signing left the earlier package's signature beside the new one"
[ -n "$(find "$work" -maxdepth 1 -name '*.tmp')" ] && fail "temporary files are left behind"

[ $failures -eq 0 ] && echo "all cases pass"
exit $((failures > 0))
