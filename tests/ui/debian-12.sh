#!/usr/bin/env bash
# What a stock Debian 12 machine has is enough for the README's commands: every package the install
# script names is in Debian 12's main archive, and the interface builds and passes its unit tests with
# Debian's own Node.js (beside the machine's own one, on the npm packages install-deps put in ui/).
#   debian-12.sh CACHE_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
cache=$1

mapfile -t pkgs < <("$repo/scripts/install-deps" --print-packages)
in_main=$(apt-cache madison "${pkgs[@]}" |
  awk -F'|' '$3 ~ /debian\.org\/debian(-security)? bookworm(-security|-updates)?\/main/ { gsub(/ /, "", $1); print $1 }' | sort -u)
status=0
for pkg in "${pkgs[@]}"; do
  if ! grep -qxF "$pkg" <<<"$in_main"; then
    echo "install-deps names $pkg, which Debian 12's main archive does not have" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] || exit 1

work=$(mktemp -d "${TMPDIR:-/tmp}/qv-debian-ui.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$repo/ui"
"$here/debian-node.sh" "$cache" /bin/sh -c '
  set -e
  echo "Node.js $(node --version)"
  case "$(node --version)" in v18.*) ;; *) echo "not Debian 12'"'"'s Node.js" >&2; exit 1 ;; esac
  node node_modules/typescript/bin/tsc --noEmit
  node node_modules/vite/bin/vite.js build --outDir "$1" --emptyOutDir --logLevel warn
  node node_modules/vitest/vitest.mjs run
' sh "$work/dist"
