# Helpers of the text-mode screen tests, sourced by them: the screen of a program under a private
# tmux server, keys sent one at a time, and waits for text on the screen or in a log instead of
# sleeps. The caller sets T (the tmux command with its -L server), S (the session), PREFS (the
# pastelprefs tool) and, where the program keeps one, LOG.
pass=0
screen() { $T capture-pane -p -t $S; }
fail() {
  echo "FAIL: $*"
  screen
  if [ -n "${LOG:-}" ]; then
    echo "--- log"
    cat "$LOG"
  fi
  exit 1
}
ok() { pass=$((pass + 1)); }

# Polls a command until it succeeds, for up to 10 seconds; otherwise fails with the message.
wait_until() {
  local message=$1 end=$((SECONDS + 10))
  shift
  while [ $SECONDS -lt $end ]; do
    "$@" && return 0
    sleep 0.02
  done
  fail "$message"
}
on_screen() { screen | grep -qF -- "$1"; }
off_screen() { ! on_screen "$1"; }
row_is() { screen | sed -n "$1p" | grep -qE -- "$2"; }
# A log line (exact) written after the mark set by mark().
in_log() { tail -n +$((MARK + 1)) "$LOG" 2>/dev/null | grep -qxF -- "$1"; }
mark() { MARK=$(wc -l < "$LOG"); }

# Waits until the screen shows text (fixed string), or no longer shows it.
waitfor() { wait_until "screen never showed: $1" on_screen "$1"; }
waitgone() { wait_until "screen still shows: $1" off_screen "$1"; }
# Waits until screen row $1 (from 1) matches the extended regular expression $2.
waitrow() { wait_until "row $1 never matched: $2" row_is "$1" "$2"; }
# Waits for a log line (exact) written after the mark.
waitlog() { wait_until "log never said: $1" in_log "$1"; }
# The record in force after the last dialog, as the probe logged it, and a preference file's
# record in the same form.
memory() { tail -n +$((MARK + 1)) "$LOG" | grep '^settings ' | tail -n 1; }
stored() { echo "settings $("$PREFS" --show "$1" | tr '\n' ' ' | sed 's/ $//')"; }

# One key at a time. A key that the terminal sends as an escape sequence (Esc, Alt keys, arrows,
# End, function keys) needs a longer pause: FINAL CUT dropped or merged a key that came within
# about 120 ms of one.
key() {
  local k
  for k in "$@"; do
    $T send-keys -t $S "$k"
    case $k in
      Tab | Space | Enter | BSpace) sleep 0.12 ;;
      *) sleep 0.25 ;;
    esac
  done
}
type_text() {
  local i
  for ((i = 0; i < ${#1}; i++)); do
    $T send-keys -t $S -l "${1:i:1}"
    sleep 0.12
  done
}
tabs() {
  local i
  for ((i = 0; i < $1; i++)); do key Tab; done
}
# Empties the focused input line.
clear_field() { key End BSpace BSpace BSpace BSpace; }
escape() {
  key Escape
  sleep 0.2
}

# The text of screen row $1 (from 1), $3 characters from column $2 (from 0).
cells() {
  local line
  line=$(screen | sed -n "$1p")
  echo "${line:$2:$3}"
}

# The preference file in force as name=value words, and the same with some booleans flipped.
fields() { "$PREFS" --show "$1"; }
flipped() {
  local file=$1 name value
  shift
  while IFS='=' read -r name value; do
    for f in "$@"; do
      if [ "$f" = "$name" ]; then
        [ "$value" = 1 ] && value=0 || value=1
      fi
    done
    echo "$name=$value"
  done < <(fields "$file")
}
