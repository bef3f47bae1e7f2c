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
# shellcheck source-path=SCRIPTDIR/../../scripts source=pastelw_screen_lib.bash
source "$here/../../scripts/pastelw_screen_lib.bash"

if [ -z "${PASTELW_ON_SCREEN:-}" ]; then
  pastelw_sandbox pastelw-desktop "$bin"
  cp "$samples/ledger.pas" "$work/src/Ledger.pas"
  "$bin/pastelfmt" < "$work/src/Ledger.pas" > "$work/expected.pas"
  rerun_on_screen "${BASH_SOURCE[0]}" "$bin"
  src="$work/src"
  cmp "$src/Ledger.pas" "$work/expected.pas" || { echo "FAIL: the source does not hold the reformatted text"; exit 1; }
  cmp "$src/Ledger.~as" "$samples/ledger.pas" || { echo "FAIL: the backup does not hold the old bytes"; exit 1; }
  [ ! -e "$src/Ledger.PTL" ] || { echo "FAIL: the scratch copy was not deleted"; exit 1; }
  echo "pastelw desktop run: open, reformat, replace, exit -- passed"
  exit 0
fi

# On the virtual screen from here on.
src="$WORK/src"
start_pastelw "$WORK/prog/pastelw"

open_file "$src/Ledger.pas"
menu p r
waitfor test -s "$src/Ledger.PTL"
sleep 1
# The copy stands right of the source after tiling: a click into the source on the left.
click_at 25 50
menu p p
answer Confirmation y                 # Copy ... to ... ?
answer Information Return             # Original saved to ...
answer Confirmation y                 # Delete ...?
waitfor test ! -e "$src/Ledger.PTL"
exit_pastelw
