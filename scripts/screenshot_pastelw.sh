#!/usr/bin/env bash
# Takes the pictures of pastelw in docs/, on a virtual X screen with a window manager (frames and
# captions as on a desktop): the main window with a sample source and its reformatted copy tiled
# side by side (File > Open, PASTEL > Reformat Source), and the "General" option dialog over it.
#
# usage: scripts/screenshot_pastelw.sh [BIN_DIR]   (default build/bin; writes
#        docs/pastelw-tiled.png and docs/pastelw-general-dialog.png)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${1:-$root/build/bin}
# shellcheck source-path=SCRIPTDIR source=pastelw_screen_lib.bash
source "$root/scripts/pastelw_screen_lib.bash"

if [ -z "${PASTELW_ON_SCREEN:-}" ]; then
  pastelw_sandbox pastelw-shot "$bin"
  cp "$root/samples/ledger.pas" "$work/src/LEDGER.PAS"
  mkdir -p "$root/docs"
  PASTEL_WINDOW_MANAGER=1 rerun_on_screen "${BASH_SOURCE[0]}" "$bin"
  cp "$work/tiled.png" "$root/docs/pastelw-tiled.png"
  cp "$work/general.png" "$root/docs/pastelw-general-dialog.png"
  echo "docs/pastelw-tiled.png and docs/pastelw-general-dialog.png written"
  exit 0
fi

# On the virtual screen from here on.
src="$WORK/src"
cd "$src"   # captions as a user in that folder would see them
start_pastelw "$WORK/prog/pastelw" LEDGER.PAS
menu p r
waitfor test -s "$src/LEDGER.PTL"
sleep 1
# Both children scrolled to the record type, where the layout shows.
click_at 25 50
xdotool key --delay 30 Down Down Down Down Down Down Down Down Down Down Down Down
click_at 75 50
xdotool key --delay 30 Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down
sleep 0.5
import -window root "$WORK/tiled.png"

# The source active again, the General dialog over it.
click_at 25 50
menu c g
waitfor window_named General
sleep 0.5
import -window root "$WORK/general.png"
xdotool key Escape
waitfor no_window_named General
exit_pastelw
