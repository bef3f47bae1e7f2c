#!/usr/bin/env bash
# pastelw on a virtual X screen, driven with real key presses and mouse clicks (xdotool): File >
# Open picks a sample through the file dialog, PASTEL > Reformat Source writes and shows the
# reformatted copy, a click puts the source window back in front, PASTEL > Replace Original File
# is answered Yes, OK, Yes, and File > Exit ends the program. Afterwards the source holds the
# reformatted text, its backup the old bytes, and the scratch copy is gone.
#
# usage: pastelw_desktop.sh [BIN_DIR]   (default $PASTEL_BIN_DIR)
set -euo pipefail

bin=${1:-${PASTEL_BIN_DIR:?}}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
samples="$here/../../samples"

if [ -z "${PASTELW_ON_SCREEN:-}" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/pastelw-desktop.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  mkdir "$work/prog" "$work/src"
  cp "$bin/pastelw" "$work/prog/"   # its own program directory: default preferences
  cp "$samples/ledger.pas" "$work/src/Ledger.pas"
  "$bin/pastelfmt" < "$work/src/Ledger.pas" > "$work/expected.pas"
  PASTELW_ON_SCREEN=1 WORK="$work" xvfb-run -a -s "-screen 0 1024x768x24" bash "${BASH_SOURCE[0]}" "$bin"
  src="$work/src"
  cmp "$src/Ledger.pas" "$work/expected.pas" || { echo "FAIL: the source does not hold the reformatted text"; exit 1; }
  cmp "$src/Ledger.~as" "$samples/ledger.pas" || { echo "FAIL: the backup does not hold the old bytes"; exit 1; }
  [ ! -e "$src/Ledger.PTL" ] || { echo "FAIL: the scratch copy was not deleted"; exit 1; }
  echo "pastelw desktop run: open, reformat, replace, exit -- passed"
  exit 0
fi

# On the virtual screen from here on.
export LANG=C.UTF-8
src="$WORK/src"
"$WORK/prog/pastelw" > "$WORK/out.log" 2>&1 &
app=$!

fail() {
  echo "FAIL: $1"
  xdotool search --name '.' getwindowname %@ 2>/dev/null | sort -u | sed 's/^/  window: /' || true
  cat "$WORK/out.log"
  kill "$app" 2>/dev/null || true
  exit 1
}
# waitfor TEST...: polls the test (a command) for up to 10 seconds.
waitfor() {
  local end=$((SECONDS + 10))
  until "$@"; do
    [ $SECONDS -lt $end ] || fail "timed out waiting for: $*"
    sleep 0.05
  done
}
window_named() { xdotool search --onlyvisible --name "^$1\$" > /dev/null 2>&1; }
no_window_named() { ! window_named "$1"; }
# answer CAPTION KEY: waits for the box with that caption and presses the key in it.
answer() {
  waitfor window_named "$1"
  local box
  box=$(xdotool search --onlyvisible --name "^$1\$" | tail -1)
  xdotool windowfocus --sync "$box" key --clearmodifiers "$2"
  waitfor no_window_named "$1"
}
menu() {  # menu POPUP-KEY ITEM-KEY
  xdotool windowfocus --sync "$main" key alt+"$1"
  sleep 0.3
  xdotool key "$2"
}

waitfor window_named PASTEL
main=$(xdotool search --onlyvisible --name '^PASTEL$' | head -1)
sleep 0.5

menu f o
waitfor window_named Open
sleep 0.5
xdotool type --delay 2 "$src/Ledger.pas"
xdotool key Return
waitfor no_window_named Open
sleep 0.5

menu p r
waitfor test -s "$src/Ledger.PTL"
sleep 1

# The copy stands right of the source after tiling: click into the source on the left.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + WIDTH / 4)) $((Y + HEIGHT / 2)) click 1
sleep 0.5

menu p p
answer Confirmation y                 # Copy ... to ... ?
answer Information Return             # Original saved to ...
answer Confirmation y                 # Delete ...?
waitfor test ! -e "$src/Ledger.PTL"

menu f x
end=$((SECONDS + 10))
while kill -0 "$app" 2>/dev/null; do
  [ $SECONDS -lt $end ] || fail "pastelw did not end after File > Exit"
  sleep 0.05
done
wait "$app" || fail "pastelw ended with status $?"
