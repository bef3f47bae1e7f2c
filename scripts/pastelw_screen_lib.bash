# Shared helpers for driving `pastelw` on an X screen with xdotool (tests/scripts/pastelw_*.sh,
# scripts/screenshot_pastelw.sh). It defines functions and runs nothing. Such a script makes its
# sandbox (pastelw_sandbox) and runs itself again on a virtual screen (rerun_on_screen), where the
# other functions drive the program: its window is $main, its process $app, its output
# $PASTELW_LOG.

# pastelw_sandbox NAME BIN_DIR: $work, a new folder removed when the script ends, with the program
# in a directory of its own ($work/prog: default preferences until the caller writes some) and a
# folder for the sources ($work/src).
pastelw_sandbox() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  mkdir "$work/prog" "$work/src"
  cp "$2/pastelw" "$work/prog/"
}

# rerun_on_screen SCRIPT [ARG...]: the script again, with its arguments, on a virtual X screen of
# its own (scripts/virtual_screen.sh), with PASTELW_ON_SCREEN set and WORK=$work.
rerun_on_screen() {
  PASTELW_ON_SCREEN=1 WORK="$work" bash "$(dirname "${BASH_SOURCE[0]}")/virtual_screen.sh" bash "$@"
}

# start_pastelw PROGRAM [ARG...]: starts the program and waits for its main window.
start_pastelw() {
  PASTELW_LOG=${PASTELW_LOG:-$(mktemp -p "${WORK:-${TMPDIR:-/tmp}}")}
  # A private runtime directory for Qt, which otherwise warns about the missing one.
  XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d -p "${WORK:-${TMPDIR:-/tmp}}")}
  export XDG_RUNTIME_DIR
  LANG=C.UTF-8 "$@" > "$PASTELW_LOG" 2>&1 &
  app=$!
  waitfor window_named PASTEL
  main=$(xdotool search --onlyvisible --name '^PASTEL$' | head -1)
  sleep 0.5
}

fail() {
  echo "FAIL: $1"
  xdotool search --onlyvisible --name '.' getwindowname %@ 2>/dev/null | sort -u | sed 's/^/  window: /' || true
  [ -n "${WORK:-}" ] && find "$WORK/src" -mindepth 1 -printf '  file: %f\n' | sort
  [ -n "${PASTELW_LOG:-}" ] && cat "$PASTELW_LOG"
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null
  exit 1
}

# waitfor COMMAND...: polls the command until it succeeds, for up to PASTELW_WAIT seconds (30; a
# machine busy with other builds can take long to show a window).
waitfor() {
  local end=$((SECONDS + ${PASTELW_WAIT:-30}))
  until "$@"; do
    [ $SECONDS -lt $end ] || fail "timed out waiting for: $*"
    sleep 0.05
  done
}
window_named() { xdotool search --onlyvisible --name "^$1\$" > /dev/null 2>&1; }
no_window_named() { ! window_named "$1"; }

# answer CAPTION KEY: waits for the box with that caption, presses the key in it and waits until
# it is gone.
answer() {
  waitfor window_named "$1"
  local box
  box=$(xdotool search --onlyvisible --name "^$1\$" | tail -1)
  xdotool windowfocus --sync "$box" key --clearmodifiers "$2"
  waitfor no_window_named "$1"
}

# menu_open: one of the program's pull-down menus is on the screen (a window of its own that
# no window manager handles; the window type Qt gives it is not always the menu's).
menu_open() {
  local window
  for window in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
    xwininfo -id "$window" 2>/dev/null | grep -q 'Override Redirect State: yes' && return 0
  done
  return 1
}
no_menu_open() { ! menu_open; }

# pull_down POPUP-LETTER: Alt with the popup's letter in the main window, again every 2 seconds
# until the popup is on the screen. The program drops the key while it does not yet count its
# window as the active one (just after a dialog or a window of its own has closed, which a busy
# program or window manager can take long to settle).
pull_down() {
  local end=$((SECONDS + ${PASTELW_WAIT:-30})) again
  until menu_open; do
    [ $SECONDS -lt $end ] || fail "timed out waiting for the menu of Alt+$1"
    xdotool windowfocus --sync "$main" key --clearmodifiers alt+"$1"
    again=$((SECONDS + 2))
    until menu_open || [ $SECONDS -ge $again ]; do sleep 0.05; done
  done
}

# menu POPUP-LETTER ITEM-LETTER: Alt with the popup's letter, then, once the popup is on the
# screen, the item's; returns when the popup has closed. A busy program can take long to show
# the popup, and an item key that comes first goes to the window behind.
menu() {
  pull_down "$1"
  xdotool key --clearmodifiers "$2"
  waitfor no_menu_open
}

# open_file PATH: File > Open, the path typed into the file dialog.
open_file() {
  menu f o
  waitfor window_named Open
  # The path is typed once the dialog has the keyboard: keys sent earlier go to the main window.
  # On a loaded machine a key can still be lost; while the dialog stays open, the path is typed
  # again over what its name field holds (the same path, so a slow first try does no harm).
  local dialog tries=0 end=$((SECONDS + ${PASTELW_WAIT:-30}))
  until no_window_named Open; do
    [ $SECONDS -lt $end ] || fail "timed out waiting for: no_window_named Open (after $tries tries)"
    dialog=$(xdotool search --onlyvisible --name '^Open$' | tail -1)
    [ -z "$dialog" ] || xdotool windowfocus --sync "$dialog" 2>/dev/null || true
    sleep 0.5
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 2 "$1"
    xdotool key Return
    tries=$((tries + 1))
    local waited=0
    while ! no_window_named Open && ((waited < 60)); do
      sleep 0.05
      waited=$((waited + 1))
    done
  done
  settle
}

# settle: returns once the program counts its window as the active one and has handled what it
# had queued (a busy program may still be making the file's window the active one after a
# dialog), so that a shortcut key pressed next is not dropped: the File menu is pulled down and,
# once it is on the screen, closed with Escape (the second leaves the menu bar).
settle() {
  pull_down f
  xdotool key --clearmodifiers Escape
  waitfor no_menu_open
  xdotool key --clearmodifiers Escape
  sleep 0.2
}

# click_at FX FY: a click at that fraction (in percent) of the main window's width and height.
click_at() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove $((X + WIDTH * $1 / 100)) $((Y + HEIGHT * $2 / 100)) click 1
  sleep 0.5
}

# exit_pastelw: File > Exit; fails unless the program ends with status 0.
exit_pastelw() {
  menu f x
  local end=$((SECONDS + ${PASTELW_WAIT:-30}))
  while kill -0 "$app" 2>/dev/null; do
    [ $SECONDS -lt $end ] || fail "pastelw did not end after File > Exit"
    sleep 0.05
  done
  wait "$app" || fail "pastelw ended with status $?"
}
