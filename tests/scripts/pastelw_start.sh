#!/usr/bin/env bash
# Start-up of pastelw: batch mode works with no display at all; the interactive program without a
# display (no X display, nor a Wayland one however named) says so in one line on standard error
# and ends with status 1; on a screen, a single
# argument that names no file gives the "Cannot open" box, and one that names a file opens it
# (Reformat Source then writes its copy).
#
# usage: pastelw_start.sh [BIN_DIR]   (default $PASTEL_BIN_DIR)
set -euo pipefail

bin=${1:-${PASTEL_BIN_DIR:?}}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
samples="$here/../../samples"
# shellcheck source-path=SCRIPTDIR/../../scripts source=pastelw_screen_lib.bash
source "$here/../../scripts/pastelw_screen_lib.bash"

if [ -z "${PASTELW_ON_SCREEN:-}" ]; then
  pastelw_sandbox pastelw-start "$bin"
  cp "$samples/shapes.pas" "$work/src/Shapes.PAS"
  cp "$samples/ledger.pas" "$work/src/ledger.pas"
  unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

  "$work/prog/pastelw" "$work/src/ledger.pas" > "$work/out" 2> "$work/err" && status=0 || status=$?
  [ "$status" = 1 ] || { echo "FAIL: no display: status $status, not 1"; exit 1; }
  [ ! -s "$work/out" ] || { echo "FAIL: no display: output on stdout"; cat "$work/out"; exit 1; }
  [ "$(wc -l < "$work/err")" = 1 ] || { echo "FAIL: no display: not one line on stderr"; cat "$work/err"; exit 1; }
  grep -q "^pastelw: no display" "$work/err" || { echo "FAIL: the line does not name the display"; exit 1; }

  # A Wayland display named, no compositor behind it and no X display: the same line, no abort.
  WAYLAND_DISPLAY=wayland-0 XDG_RUNTIME_DIR="$work" "$work/prog/pastelw" > "$work/out" 2> "$work/err" \
    && status=0 || status=$?
  [ "$status" = 1 ] && [ "$(wc -l < "$work/err")" = 1 ] && grep -q "^pastelw: no display" "$work/err" \
    || { echo "FAIL: WAYLAND_DISPLAY without a display: status $status"; cat "$work/err"; exit 1; }
  QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=wayland-0 XDG_RUNTIME_DIR="$work" "$work/prog/pastelw" > "$work/out" \
    2> "$work/err" && status=0 || status=$?
  [ "$status" = 1 ] && [ "$(wc -l < "$work/err")" = 1 ] \
    || { echo "FAIL: QT_QPA_PLATFORM=wayland without a display: status $status"; cat "$work/err"; exit 1; }

  # The X platform asked for by name, with no X server to reach: the same line, no crash.
  QT_QPA_PLATFORM=xcb "$work/prog/pastelw" > "$work/out" 2> "$work/err" && status=0 || status=$?
  [ "$status" = 1 ] && [ "$(wc -l < "$work/err")" = 1 ] \
    || { echo "FAIL: QT_QPA_PLATFORM=xcb without a display: status $status"; cat "$work/err"; exit 1; }

  "$work/prog/pastelw" "$work/src/*.pas" /B /S > "$work/out" 2> "$work/err" \
    || { echo "FAIL: batch without a display failed"; cat "$work/out" "$work/err"; exit 1; }
  [ -e "$work/src/ledger.~as" ] && [ -e "$work/src/Shapes.~AS" ] \
    || { echo "FAIL: batch without a display made no backups"; ls "$work/src"; exit 1; }
  cmp -s "$work/src/ledger.pas" "$samples/ledger.pas" && { echo "FAIL: batch did not reformat"; exit 1; }

  rerun_on_screen "${BASH_SOURCE[0]}" "$bin"
  [ -s "$work/src/Shapes.PTL" ] || { echo "FAIL: the file named at start was not opened"; exit 1; }
  echo "pastelw start-up: no display, batch, missing and existing argument -- passed"
  exit 0
fi

# On the virtual screen from here on.
src="$WORK/src"

# The name is used as given: shapes.pas (lower case) does not exist, Shapes.PAS does.
start_pastelw "$WORK/prog/pastelw" "$src/shapes.pas"
answer Error Return
exit_pastelw

start_pastelw "$WORK/prog/pastelw" "$src/Shapes.PAS"
menu p r
waitfor test -s "$src/Shapes.PTL"
exit_pastelw
