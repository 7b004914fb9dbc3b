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

# Fonts: the command sees only the font files of the packages scripts/install-deps installs (fonts-dejavu-core,
# the fonts fontconfig itself brings to a bare Debian 12, among them), under a fixed list of the packaged rule
# files: those a bare Debian 12 links into /etc/fonts/conf.d, with its hinting (slight) and anti-aliasing, less
# the two that read a machine's and a user's own rules (51-local.conf: /etc/fonts/local.conf; 50-user.conf).
# The system's conf.d is not read, so that `monospace` and the fallbacks resolve alike on every machine
# whatever else it has or chose, and the walks' pictures are the same everywhere. The folders of those files
# are scanned, and any other font (another package's file in one of those folders) is refused.
font_rules=(
  /usr/share/fontconfig/conf.avail/10-hinting-slight.conf
  /usr/share/fontconfig/conf.avail/10-scale-bitmap-fonts.conf
  /usr/share/fontconfig/conf.avail/10-yes-antialias.conf
  /usr/share/fontconfig/conf.avail/11-lcdfilter-default.conf
  /etc/fonts/conf.avail/20-unhint-small-dejavu-lgc-sans-mono.conf
  /etc/fonts/conf.avail/20-unhint-small-dejavu-lgc-sans.conf
  /etc/fonts/conf.avail/20-unhint-small-dejavu-lgc-serif.conf
  /etc/fonts/conf.avail/20-unhint-small-dejavu-sans-mono.conf
  /etc/fonts/conf.avail/20-unhint-small-dejavu-sans.conf
  /etc/fonts/conf.avail/20-unhint-small-dejavu-serif.conf
  /usr/share/fontconfig/conf.avail/20-unhint-small-vera.conf
  /usr/share/fontconfig/conf.avail/30-metric-aliases.conf
  /usr/share/fontconfig/conf.avail/40-nonlatin.conf
  /usr/share/fontconfig/conf.avail/45-generic.conf
  /usr/share/fontconfig/conf.avail/45-latin.conf
  /usr/share/fontconfig/conf.avail/48-spacing.conf
  /usr/share/fontconfig/conf.avail/49-sansserif.conf
  /etc/fonts/conf.avail/57-dejavu-sans-mono.conf
  /etc/fonts/conf.avail/57-dejavu-sans.conf
  /etc/fonts/conf.avail/57-dejavu-serif.conf
  /etc/fonts/conf.avail/58-dejavu-lgc-sans-mono.conf
  /etc/fonts/conf.avail/58-dejavu-lgc-sans.conf
  /etc/fonts/conf.avail/58-dejavu-lgc-serif.conf
  /usr/share/fontconfig/conf.avail/60-generic.conf
  /usr/share/fontconfig/conf.avail/60-latin.conf
  /usr/share/fontconfig/conf.avail/65-fonts-persian.conf
  /usr/share/fontconfig/conf.avail/65-nonlatin.conf
  /usr/share/fontconfig/conf.avail/69-unifont.conf
  /usr/share/fontconfig/conf.avail/70-no-bitmaps.conf
  /usr/share/fontconfig/conf.avail/80-delicious.conf
  /usr/share/fontconfig/conf.avail/90-fonts-nanum.conf
  /usr/share/fontconfig/conf.avail/90-synthetic.conf
)
package_fonts() {
  { dpkg-query -L "$@" 2>/dev/null || true; } | { grep '^/usr/share/fonts/' || true; } | sort -u |
    while IFS= read -r f; do if [ -f "$f" ]; then printf '%s\n' "$f"; fi; done
}
xml_text() { sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g'; }
if [ -z "$(package_fonts fonts-dejavu-core)" ]; then
  echo "fonts-dejavu-core gives no font file: the walks draw with its fonts; run scripts/install-deps" >&2
  exit 1
fi
fonts=$(package_fonts $("$(dirname "$0")/../../scripts/install-deps" --print-packages))
for rule in "${font_rules[@]}"; do
  if [ ! -f "$rule" ]; then
    echo "the font rule file $rule is missing: run scripts/install-deps" >&2
    exit 1
  fi
done
{
  echo '<?xml version="1.0"?>'
  echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
  echo '<fontconfig>'
  printf '%s\n' "$fonts" | sed 's|/[^/]*$||' | sort -u | xml_text | sed 's|.*|  <dir>&</dir>|'
  echo '  <cachedir>/var/cache/fontconfig</cachedir>'
  echo '  <cachedir prefix="xdg">fontconfig</cachedir>'
  printf '%s\n' "${font_rules[@]}" | xml_text | sed 's|.*|  <include>&</include>|'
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
# GTK's scale and theme as a bare machine has them.
unset GDK_SCALE GDK_DPI_SCALE GTK_THEME
unset DBUS_SESSION_BUS_ADDRESS
dbus-run-session -- "$@"
