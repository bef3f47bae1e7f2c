#!/usr/bin/env bash
# Screen tests of the text-mode option dialogs: the probe program runs under a private tmux
# server; keys go in one at a time, and every check waits for its text on the screen or in the
# probe's log instead of sleeping.
#
#   dialogs_screen.sh PROBE PASTELPREFS
set -u
# The checks match box-drawing characters by count, which needs a UTF-8 locale.
export LC_ALL=C.UTF-8
PROBE=$1
PREFS=$2
WORK=$(mktemp -d)
INI=$WORK/PASTEL.INI
LOG=$WORK/log
T="tmux -L pastel-dialogs-$$"
S=probe
cleanup() { $T kill-server 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT

pass=0
screen() { $T capture-pane -p -t $S; }
fail() {
  echo "FAIL: $*"
  screen
  echo "--- probe log"
  cat "$LOG"
  exit 1
}
ok() { pass=$((pass + 1)); }

# Waits until the screen shows text (fixed string).
waitfor() {
  local end=$((SECONDS + 10))
  while [ $SECONDS -lt $end ]; do
    screen | grep -qF -- "$1" && return 0
    sleep 0.02
  done
  fail "screen never showed: $1"
}
# Waits until the screen no longer shows text.
waitgone() {
  local end=$((SECONDS + 10))
  while [ $SECONDS -lt $end ]; do
    screen | grep -qF -- "$1" || return 0
    sleep 0.02
  done
  fail "screen still shows: $1"
}
# Waits until screen row $1 (from 1) matches the extended regular expression $2.
waitrow() {
  local end=$((SECONDS + 10))
  while [ $SECONDS -lt $end ]; do
    screen | sed -n "$1p" | grep -qE -- "$2" && return 0
    sleep 0.02
  done
  fail "row $1 never matched: $2"
}
# Waits for a log line (exact) written after the mark set by mark().
mark() { MARK=$(wc -l < "$LOG"); }
waitlog() {
  local end=$((SECONDS + 10))
  while [ $SECONDS -lt $end ]; do
    tail -n +$((MARK + 1)) "$LOG" 2>/dev/null | grep -qxF -- "$1" && return 0
    sleep 0.02
  done
  fail "log never said: $1"
}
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

$T new-session -d -s $S -x 80 -y 25 "LANG=C.UTF-8 TERM=xterm-256color $PROBE $WORK $LOG; sleep 60"
MARK=0
waitlog ready
waitfor Control

# Spaces: OK after a change writes the preference file (there was none) with the new value,
# and exactly that value changed. Eleven check boxes, then the OK button, in tab order.
mark
key F3
waitfor "Around Arithmetic"
# Placed at column 17, row 2 of the desktop (screen row 4), its title in the row above.
waitrow 3 "^ {17}.*Spaces"
waitrow 4 "^ {17}┌─{45}┐$"
key Space
tabs 11
key Enter
waitlog "Spaces accepted"
[ -f "$INI" ] || fail "Spaces OK wrote no PASTEL.INI"
"$PREFS" "$WORK/expected.ini" sparith=0 >/dev/null || fail "pastelprefs failed"
cmp -s "$INI" "$WORK/expected.ini" || fail "PASTEL.INI after Spaces OK: $(stored "$INI")"
[ "$(memory)" = "$(stored "$INI")" ] || fail "record in force differs from the file after Spaces OK"
ok

# General: a note box opens over the dialog and closes with Esc and with Enter on its Ok
# button, the edited text still shown; then OK stores the text field.
mark
key F2
waitfor "Scratch File Extension"
waitrow 3 "^ {2}┌─{74}┐$"
clear_field
type_text ".NEW"
tabs 6
key Enter
waitfor "first of '=', ':', ':=', '(' if possible."
screen | grep -qE "┌─{43}┐" || fail "Continuation Lines note is not 45 columns wide"
escape
waitgone "if possible."
waitfor ".NEW"
key Enter
waitfor "If not possible, Line Wrap Indent"
key Enter
waitgone "If not possible, Line Wrap Indent"
waitfor ".NEW"
# From that Note: button on to OK.
tabs 14
key Enter
waitlog "General accepted"
"$PREFS" "$WORK/expected.ini" sparith=0 scratch=.NEW >/dev/null || fail "pastelprefs failed"
cmp -s "$INI" "$WORK/expected.ini" || fail "PASTEL.INI after General OK: $(stored "$INI")"
ok

# The Break Line note: 39 by 14 (its frame), from the Note: button beside Filler.
key F2
waitfor "Scratch File Extension"
tabs 12
key Enter
waitfor "This is also the pattern recognized"
screen | grep -qE "┌─{37}┐" || fail "Break Line note is not 39 columns wide"
top=$(screen | grep -nE "┌─{37}┐" | cut -d: -f1)
bottom=$(screen | grep -nE "└─{37}┘" | cut -d: -f1)
rows=$((bottom - top + 1))
[ "$rows" = 14 ] || fail "Break Line note is $rows rows high"
escape
waitgone "This is also the pattern recognized"
mark
escape
waitlog "General refused"
ok

# Cancel and Esc change nothing: neither the file nor the record in force.
cp "$INI" "$WORK/before.ini"
mark
key F4
waitfor "Blank Line Before"
key Space
tabs 10
key Enter
waitlog "IfStatements refused"
cmp -s "$INI" "$WORK/before.ini" || fail "Cancel changed PASTEL.INI"
[ "$(memory)" = "$(stored "$INI")" ] || fail "Cancel changed the record in force"
ok

mark
key F5
waitfor "begin .. end"
waitrow 2 "^ {13}.*Block Structure"
waitrow 3 "^ {13}┌─{44}┐$"
key Space
escape
waitlog "BlockStructure refused"
cmp -s "$INI" "$WORK/before.ini" || fail "Esc changed PASTEL.INI"
[ "$(memory)" = "$(stored "$INI")" ] || fail "Esc changed the record in force"
ok

# A right margin of 200 with a changed indent: the check's message, then every preference is
# back at the last accepted set (sparith off, scratch .NEW), and the file is unchanged.
mark
key F2
waitfor "Scratch File Extension"
tabs 2
clear_field
type_text 5
tabs 7
clear_field
type_text 200
tabs 11
key Enter
waitfor "Right margin < 128 -- condition failed"
waitlog "message Right margin < 128 -- condition failed"
key Enter
waitlog "General refused"
cmp -s "$INI" "$WORK/before.ini" || fail "a refused save changed PASTEL.INI"
[ "$(memory)" = "$(stored "$INI")" ] || fail "the record in force is not the last accepted one: $(memory)"
ok

# Capitalization Rules: Down and Space select the next case in the focused group.
mark
key F6
waitfor "Reserved Word"
key Down Space
tabs 7
key Enter
waitlog "CapitalizationRules accepted"
"$PREFS" "$WORK/expected.ini" sparith=0 scratch=.NEW reservedcase=Cap >/dev/null || fail "pastelprefs failed"
cmp -s "$INI" "$WORK/expected.ini" || fail "PASTEL.INI after Capitalization Rules OK: $(stored "$INI")"
ok

key F9
echo "$pass passed, 0 failed"
