#!/usr/bin/env bash
# Runs one command (usually `node <script>.mjs`) with a display of its own (Xvfb), a private D-Bus session
# and private HOME / XDG folders in a temporary folder, and cleans everything up afterwards.
#   tests/e2e/run.sh node tests/e2e/shell.test.mjs
# With QV_E2E_OWN_DISPLAY=1 the command keeps the caller's display (X11 or Wayland) instead of an Xvfb.
set -euo pipefail

work=$(mktemp -d "${TMPDIR:-/tmp}/qv-e2e.XXXXXX")
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/home" "$work/data" "$work/config" "$work/cache" "$work/runtime"
chmod 700 "$work/runtime"

if [ "${QV_E2E_OWN_DISPLAY:-}" = 1 ]; then
  # The caller's display stays reachable once HOME and XDG_RUNTIME_DIR move.
  export XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}"
  if [ -n "${WAYLAND_DISPLAY:-}" ] && [ "${WAYLAND_DISPLAY#/}" = "$WAYLAND_DISPLAY" ]; then
    export WAYLAND_DISPLAY="${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$WAYLAND_DISPLAY"
  fi
else
  # Xvfb picks a free display and writes its number to the given descriptor.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  display=""
  for _ in $(seq 1 200); do
    display=$(tr -d '[:space:]' <"$work/display" 2>/dev/null || true)
    [ -n "$display" ] && break
    sleep 0.05
  done
  if [ -z "$display" ]; then
    echo "Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$display"
  unset WAYLAND_DISPLAY
fi

# Fonts: the command sees only the font files of the packages scripts/install-deps installs, and of
# fonts-dejavu-core, the fonts fontconfig itself brings to a bare Debian 12, under the system's own rules
# (conf.d), so that `monospace` and the fallbacks resolve alike on every machine whatever else it has, and
# the walks' pictures are the same everywhere. The folders of those files are scanned, and any other font
# (another package's file in one of those folders, or in a folder a rule file adds) is refused.
font_files() {
  { dpkg-query -L fonts-dejavu-core $("$(dirname "$0")/../../scripts/install-deps" --print-packages) 2>/dev/null || true; } |
    { grep '^/usr/share/fonts/' || true; } | sort -u |
    while IFS= read -r f; do if [ -f "$f" ]; then printf '%s\n' "$f"; fi; done
}
xml_text() { sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g'; }
fonts=$(font_files)
if [ -z "$fonts" ]; then
  echo "the fonts scripts/install-deps installs are missing: run scripts/install-deps" >&2
  exit 1
fi
{
  echo '<?xml version="1.0"?>'
  echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
  echo '<fontconfig>'
  printf '%s\n' "$fonts" | sed 's|/[^/]*$||' | sort -u | xml_text | sed 's|.*|  <dir>&</dir>|'
  echo '  <cachedir>/var/cache/fontconfig</cachedir>'
  echo '  <cachedir prefix="xdg">fontconfig</cachedir>'
  echo '  <include ignore_missing="yes">/etc/fonts/conf.d</include>'
  echo '  <selectfont>'
  echo '    <acceptfont>'
  printf '%s\n' "$fonts" | xml_text | sed 's|.*|      <glob>&</glob>|'
  echo '    </acceptfont>'
  echo '    <rejectfont><glob>*</glob></rejectfont>'
  echo '  </selectfont>'
  echo '</fontconfig>'
} >"$work/fonts.conf"
export FONTCONFIG_FILE="$work/fonts.conf"

export HOME="$work/home"
export XDG_DATA_HOME="$work/data"
export XDG_CONFIG_HOME="$work/config"
export XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/runtime"
export QV_E2E_WORK="$work"
export NO_AT_BRIDGE=1
unset DBUS_SESSION_BUS_ADDRESS
dbus-run-session -- "$@"
