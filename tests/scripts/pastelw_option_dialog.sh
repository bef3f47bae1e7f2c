#!/usr/bin/env bash
# pastelw's option dialogs on a virtual X screen, driven with real keys (xdotool): the preference
# file the text-mode program left in the folder is what the "General" dialog shows; a new scratch
# extension typed there and Enter (OK) is written to PASTEL.INI; Escape in "Spaces" leaves the
# file alone.
#
# usage: pastelw_option_dialog.sh [BIN_DIR]   (default $PASTEL_BIN_DIR)
set -euo pipefail

bin=${1:-${PASTEL_BIN_DIR:?}}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
samples="$here/../../samples"
# shellcheck source-path=SCRIPTDIR/../../scripts source=pastelw_screen_lib.bash
source "$here/../../scripts/pastelw_screen_lib.bash"

if [ -z "${PASTELW_ON_SCREEN:-}" ]; then
  pastelw_sandbox pastelw-options "$bin"
  cp "$samples/shapes.pas" "$work/src/Shapes.pas"
  "$bin/pastelprefs" "$work/prog/PASTEL.INI" indent=4 rightm=100
  rerun_on_screen "${BASH_SOURCE[0]}" "$bin"
  shown=$("$bin/pastelprefs" --show "$work/prog/PASTEL.INI")
  for want in scratch=.NEW indent=4 rightm=100; do
    grep -qxF -- "$want" <<< "$shown" || { echo "FAIL: PASTEL.INI lacks $want"; echo "$shown"; exit 1; }
  done
  echo "pastelw option dialogs: shown from the file, OK writes it, Escape leaves it -- passed"
  exit 0
fi

# On the virtual screen from here on.
ini="$WORK/prog/PASTEL.INI"
start_pastelw "$WORK/prog/pastelw" "$WORK/src/Shapes.pas"

# focus_dialog CAPTION: waits for the dialog and gives it the keyboard (no window manager here).
focus_dialog() {
  waitfor window_named "$1"
  dialog=$(xdotool search --onlyvisible --name "^$1\$" | tail -1)
  xdotool windowfocus --sync "$dialog"
  sleep 0.3
}

menu c g
focus_dialog General
# The first field is the scratch extension: replace it, then Enter presses OK.
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 ".NEW"
xdotool key Return
waitfor no_window_named General
before=$(od -An -tx1 "$ini")

menu c s
focus_dialog Spaces
xdotool key --clearmodifiers space Escape
waitfor no_window_named Spaces
[ "$(od -An -tx1 "$ini")" = "$before" ] || fail "Escape in Spaces changed PASTEL.INI"
exit_pastelw
