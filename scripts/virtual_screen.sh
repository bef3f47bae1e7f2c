#!/usr/bin/env bash
# Runs a command on a virtual X screen of its own and stops the screen afterwards; the command's
# exit status is the script's. The X server picks a free display number itself, so runs that
# start at the same moment (parallel tests) never share or fight over a display.
#
# The screen has no window manager, so windows get no frames or captions and are not activated by
# themselves; with PASTEL_WINDOW_MANAGER=1 a small one (jwm, virtual_screen.jwmrc) runs on it, as
# the pictures in the README want.
#
# usage: virtual_screen.sh COMMAND [ARG...]     (screen size: PASTEL_SCREEN, default 1024x768x24)
set -euo pipefail

numberfile=$(mktemp)
server=
manager=
lock="${TMPDIR:-/tmp}/pastel-virtual-screen.lock"
stop() {
  [ -n "$manager" ] && { kill "$manager" 2>/dev/null; wait "$manager" 2>/dev/null; }
  if [ -n "$server" ]; then
    # A server that ends removes its sockets by their names: a new server given the same number
    # meanwhile would lose its own. No server starts until this one is gone.
    exec 4> "$lock"
    flock 4
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    exec 4>&-
  fi
  rm -f "$numberfile"
}
trap stop EXIT

# Two servers that look for a free number at the same moment can take each other's socket: one
# starts at a time (the lock is held until the server has its number; the server does not
# inherit it).
exec 4> "$lock"
flock 4
# -noreset: a server resets when its last client leaves, and a client that connects meanwhile
# (the next program a test starts) is refused.
Xvfb -displayfd 3 -screen 0 "${PASTEL_SCREEN:-1024x768x24}" -nolisten tcp -noreset 3> "$numberfile" 4>&- 2> /dev/null &
server=$!

# The server writes its display number once it accepts connections.
end=$((SECONDS + 30))
until [ -s "$numberfile" ]; do
  kill -0 "$server" 2>/dev/null || { echo "virtual_screen: Xvfb did not start" >&2; exit 1; }
  [ $SECONDS -lt $end ] || { echo "virtual_screen: Xvfb gave no display number" >&2; exit 1; }
  sleep 0.05
done
exec 4>&-

display=":$(head -1 "$numberfile")"
# The screen answers a client before the command starts (a busy machine may keep a new server
# from accepting for a moment after it has given its number).
end=$((SECONDS + 30))
until DISPLAY=$display xprop -root > /dev/null 2>&1; do
  kill -0 "$server" 2>/dev/null || { echo "virtual_screen: Xvfb on $display ended" >&2; exit 1; }
  [ $SECONDS -lt $end ] || { echo "virtual_screen: Xvfb on $display does not answer" >&2; exit 1; }
  sleep 0.05
done
if [ "${PASTEL_WINDOW_MANAGER:-}" = 1 ]; then
  command -v jwm > /dev/null || { echo "virtual_screen: jwm is not installed (scripts/setup.sh)" >&2; exit 1; }
  DISPLAY=$display jwm -f "$(dirname "${BASH_SOURCE[0]}")/virtual_screen.jwmrc" > /dev/null 2>&1 &
  manager=$!
  # jwm has taken the screen once it owns the selection of screen 0's window manager.
  end=$((SECONDS + 30))
  until DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    kill -0 "$manager" 2>/dev/null || { echo "virtual_screen: jwm did not start" >&2; exit 1; }
    [ $SECONDS -lt $end ] || { echo "virtual_screen: jwm did not take the screen" >&2; exit 1; }
    sleep 0.05
  done
fi

status=0
DISPLAY=$display "$@" || status=$?
exit "$status"
