#!/usr/bin/env bash
# Runs a command with Debian 12's own Node.js beside the machine's own one: the archive's `nodejs` and
# `libnode108` packages and the JavaScript packages Node.js loads at start-up are fetched with
# `apt-get download` and unpacked with `dpkg -x` into CACHE_DIR. Debian's build loads some of its
# built-in modules from /usr/share/nodejs, so the command runs in a private mount namespace in which
# the unpacked /usr/share lies over the machine's own (read-only overlay); nothing is installed.
#   debian-node.sh CACHE_DIR COMMAND [ARGS...]     (`node` on PATH is Debian's inside COMMAND)
set -euo pipefail
cache=$1
shift

sudo_cmd=""
if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi

debian_version() {
  apt-cache madison "$1" |
    awk -F'|' '$3 ~ /debian\.org\/debian(-security)? bookworm(-security|-updates)?\/main/ { gsub(/ /, "", $2); print $2; exit }'
}

version=$(debian_version nodejs)
if [ -z "$version" ]; then
  $sudo_cmd apt-get update -qq
  version=$(debian_version nodejs)
fi
if [ -z "$version" ]; then
  echo "the Debian archive offers no nodejs package (is a bookworm main source configured?)" >&2
  exit 1
fi

root="$cache/nodejs-$version"
if [ ! -f "$root/.complete" ]; then
  rm -rf "$root"
  mkdir -p "$root/debs"
  # Node.js at the archive's version (the machine may hold another build under the same package name).
  pkgs=("nodejs=$version" "libnode108=$version" node-acorn node-cjs-module-lexer node-undici)
  # Shared libraries that a stock Debian 12 has anyway; fetched too when this machine lacks one.
  for lib in libuv1 libc-ares2 libbrotli1 libicu72 libnghttp2-14 libssl3 zlib1g; do
    dpkg-query -W -f='${Status}' "$lib" 2>/dev/null | grep -q "install ok installed" || pkgs+=("$lib")
  done
  download() { (cd "$root/debs" && apt-get download -qq "${pkgs[@]}" >"$root/download.log" 2>&1); }
  if ! download; then
    $sudo_cmd apt-get update -qq
    download || { cat "$root/download.log" >&2; exit 1; }
  fi
  for deb in "$root"/debs/*.deb; do dpkg -x "$deb" "$root/fs"; done
  rm -rf "$root/debs"
  touch "$root/.complete"
fi

# As root a mount namespace of our own is enough; other users map themselves to root inside it.
unshare_args=(--mount)
if [ "$(id -u)" -ne 0 ]; then unshare_args+=(--map-root-user); fi
libdir=$(echo "$root"/fs/usr/lib/*-linux-gnu)
export QV_DEBIAN_NODE_ROOT="$root/fs" QV_DEBIAN_NODE_LIBDIR="$libdir"
exec unshare "${unshare_args[@]}" -- /bin/sh -c '
  mount -t overlay overlay -o "lowerdir=$QV_DEBIAN_NODE_ROOT/usr/share:/usr/share" /usr/share || exit 1
  PATH="$QV_DEBIAN_NODE_ROOT/usr/bin:$PATH"
  LD_LIBRARY_PATH="$QV_DEBIAN_NODE_LIBDIR${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
  export PATH LD_LIBRARY_PATH
  exec "$@"
' sh "$@"
