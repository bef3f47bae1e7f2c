#!/usr/bin/env bash
# pastelw's children driven with real keys on a virtual X screen with a window manager
# (xdotool): Ctrl+F4 closes the active child and Ctrl+F6 goes to the next one, so that Reformat
# acts on the child they leave active; once Ctrl+F4 has closed them all, Reformat says "No file
# selected." in a box that carries the program's icon in its title bar.
#
# usage: pastelw_windows.sh [BIN_DIR]   (default $PASTEL_BIN_DIR)
set -euo pipefail

bin=${1:-${PASTEL_BIN_DIR:?}}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
samples="$here/../../samples"
# shellcheck source-path=SCRIPTDIR/../../scripts source=pastelw_screen_lib.bash
source "$here/../../scripts/pastelw_screen_lib.bash"

if [ -z "${PASTELW_ON_SCREEN:-}" ]; then
  pastelw_sandbox pastelw-windows "$bin"
  cp "$samples/shapes.pas" "$work/src/First.pas"
  cp "$samples/ledger.pas" "$work/src/Second.pas"
  cp "$samples/textstat.pas" "$work/src/Third.pas"
  PASTEL_WINDOW_MANAGER=1 rerun_on_screen "${BASH_SOURCE[0]}" "$bin"
  for made in First Second; do
    [ -s "$work/src/$made.PTL" ] || { echo "FAIL: Reformat did not act on $made.pas"; exit 1; }
  done
  [ ! -e "$work/src/Third.PTL" ] || { echo "FAIL: Reformat acted on the child Ctrl+F6 left"; exit 1; }
  echo "pastelw children: Ctrl+F6 next, Ctrl+F4 close, the icon of a message box -- passed"
  exit 0
fi

# On the virtual screen from here on.
src="$WORK/src"
# keys KEY...: pressed in the main window once it is settled (a shortcut is dropped while the
# program does not count the window as active).
keys() {
  settle
  xdotool windowfocus --sync "$main" key --clearmodifiers "$@"
  sleep 0.4
}

start_pastelw "$WORK/prog/pastelw" "$src/First.pas"
open_file "$src/Second.pas"
# Second closed: First is the active child again.
keys ctrl+F4
menu p r
waitfor test -s "$src/First.PTL"
sleep 0.5
[ ! -e "$src/Second.PTL" ] || fail "Ctrl+F4 did not close the active child"
# First, First.PTL, Second, Third: from the last, the next but two is Second.
open_file "$src/Second.pas"
open_file "$src/Third.pas"
keys ctrl+F6
keys ctrl+F6
keys ctrl+F6
menu p r
waitfor test -s "$src/Second.PTL"
sleep 0.5
# Five children, closed one after another.
for _ in 1 2 3 4 5; do keys ctrl+F4; done
menu p r
waitfor window_named Error
box=$(xdotool search --onlyvisible --name '^Error$' | tail -1)
xprop -id "$box" _NET_WM_ICON | grep -q '_NET_WM_ICON(CARDINAL) = ' || fail "the message box has no icon"
answer Error Return
exit_pastelw
