#!/usr/bin/env bash
# End-to-end runs of the option dialogs in the built text-mode program under a private tmux
# server: a dialog changed and confirmed rewrites PASTEL.INI and the next Reformat Source uses
# the new value; dialogs cancelled with Cancel and with Esc leave PASTEL.INI as it was; a value
# the checks refuse shows its message, and every preference is back at the last accepted set (in
# the file, in the dialog opened again and in the next reformat); OK without a change writes the
# file again; keys typed ahead in one go reach the controls they were meant for.
#
#   pastel_dialogs.sh PASTEL PASTELPREFS
set -u
export LC_ALL=C.UTF-8
PASTEL=$1
PREFS=$2
WORK=$(mktemp -d)
PROG=$WORK/prog
SRC=$WORK/src
INI=$PROG/PASTEL.INI
T="tmux -L pastel-dialogs-e2e-$$"
S=pastel
cleanup() { $T kill-server 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT

. "$(dirname "$0")/screen_lib.sh"

# The program directory (PASTEL.INI beside the program) and a source to reformat.
mkdir -p "$PROG" "$SRC"
cp "$PASTEL" "$PROG/pastel"
# The full-screen interface beside it, which pastel starts in its place.
cp "$(dirname "$PASTEL")/pastel-text" "$PROG/pastel-text"
printf 'program Demo;\nbegin\nx:=1;\nif x>0 then x:=2\nend.\n' > "$SRC/demo.pas"

$T new-session -d -s $S -x 80 -y 25 \
  "cd $SRC && LANG=C.UTF-8 TERM=xterm-256color $PROG/pastel demo.pas; echo \$? > $WORK/rc; sleep 60"
waitfor "1 demo.pas"
waitfor "F10:Menu"

# Opens an item of a menu by its hot letters (the Alt key needs its pause before the next key).
menu() {
  key "M-$1"
  waitfor "$2"
  key "$3"
}
# Reformat Source from window 1 after the last scratch copy was deleted; waits until the copy
# is written again and its window shows want.
reformat() {
  rm -f "$SRC/demo.PTL"
  key M-1
  menu p "Reformat Source" f
  waitfile "$SRC/demo.PTL"
  waitfor "2 demo.PTL"
  waitfor "$1"
}
# Waits until a file exists and its size holds still.
waitfile() {
  local end=$((SECONDS + 10)) size=-1
  while [ $SECONDS -lt $end ]; do
    if [ -s "$1" ]; then
      [ "$(stat -c %s "$1")" = "$size" ] && return 0
      size=$(stat -c %s "$1")
    fi
    sleep 0.05
  done
  fail "$1 was never written"
}
# The text of an input line of the General dialog (box at column 2, screen row 3) at a
# control cell, without the free cell before the text.
general_field() { cells $((3 + $2)) $((2 + $1 + 1)) "$3"; }
# The scratch copy the last reformat wrote.
scratch_has() {
  grep -qxF -- "$1" "$SRC/demo.PTL" || fail "demo.PTL has no line '$1': $(cat "$SRC/demo.PTL")"
}

# General: Indent Spaces 2 -> 4, then Tab on to OK. PASTEL.INI is written with exactly that
# change, and the next reformat indents by 4.
[ ! -e "$INI" ] || fail "PASTEL.INI exists before any dialog"
menu c "Capitalization Rules" g
waitfor "Scratch File Extension"
tabs 2
clear_field
type_text 4
tabs 18
key Enter
waitgone "Scratch File Extension"
waitfile "$INI"
"$PREFS" "$WORK/expected.ini" indent=4 >/dev/null || fail "pastelprefs failed"
cmp -s "$INI" "$WORK/expected.ini" || fail "PASTEL.INI after General OK: $(diff <(fields "$WORK/expected.ini") <(fields "$INI") | tr '\n' ' ')"
ok
reformat "    x := 1;"
scratch_has "    x := 1;"
scratch_has "    if x > 0"
ok

# Spaces: Around Comparison unchecked, then Cancel (the thirteenth stop): nothing changes.
cp "$INI" "$WORK/accepted.ini"
cp "$SRC/demo.PTL" "$WORK/accepted.PTL"
menu c "Capitalization Rules" s
waitfor "Around Comparison"
key Tab Space
tabs 11
key Enter
waitgone "Around Comparison"
cmp -s "$INI" "$WORK/accepted.ini" || fail "Cancel in Spaces changed PASTEL.INI"
ok

# 'if' Statements: a box changed, then Esc.
menu c "Capitalization Rules" i
waitfor "Blank Line Before"
key Space
escape
waitgone "Blank Line Before"
cmp -s "$INI" "$WORK/accepted.ini" || fail "Esc in 'if' Statements changed PASTEL.INI"
ok

# General: a right margin of 200 with the indent set to 6: the check's message, the file as
# it was, and the next reformat still with the accepted indent of 4.
menu c "Capitalization Rules" g
waitfor "Scratch File Extension"
tabs 2
clear_field
type_text 6
tabs 7
clear_field
type_text 200
tabs 11
key Enter
# The check's message in an Error box over the dialog, which stays open with its edits; Esc
# then cancels it.
waitfor "Right margin < 128 -- condition"
screen | grep -qF "Error" || fail "the refused save's message is not an Error box"
escape
waitgone "Right margin < 128 -- condition"
waitfor "Scratch File Extension"
[ "$(general_field 25 5 2)" = "6 " ] || fail "Indent Spaces shows '$(general_field 25 5 2)' under the message, not the edit"
[ "$(general_field 57 3 3)" = "200" ] || fail "Right Margin shows '$(general_field 57 3 3)' under the message, not the edit"
cmp -s "$INI" "$WORK/accepted.ini" || fail "a refused save changed PASTEL.INI"
escape
waitgone "Scratch File Extension"
cmp -s "$INI" "$WORK/accepted.ini" || fail "Esc after a refused save changed PASTEL.INI"
ok
# Opened again, the dialog shows the last accepted values: the indent as well as the margin.
menu c "Capitalization Rules" g
waitfor "Scratch File Extension"
[ "$(general_field 25 5 2)" = "4 " ] || fail "Indent Spaces shows '$(general_field 25 5 2)' after the refused save"
[ "$(general_field 57 3 3)" = "80 " ] || fail "Right Margin shows '$(general_field 57 3 3)' after the refused save"
escape
waitgone "Scratch File Extension"
ok
# The next reformat uses them too, and the changes cancelled above did not reach it either:
# the copy is the one made just after the indent was accepted.
reformat "    x := 1;"
cmp -s "$SRC/demo.PTL" "$WORK/accepted.PTL" || fail "the reformat after the refused save differs: $(cat "$SRC/demo.PTL")"
ok

# Block Structure: OK without a change writes the preference file again, with the same values.
rm "$INI"
menu c "Capitalization Rules" b
waitfor "begin .. end"
tabs 15
key Enter
waitgone "begin .. end"
waitfile "$INI"
cmp -s "$INI" "$WORK/accepted.ini" || fail "OK without changes wrote other values: $(diff <(fields "$WORK/accepted.ini") <(fields "$INI") | tr '\n' ' ')"
ok

# Keys typed ahead in one go (a paste, a slow link): Space and Tab through the eleven boxes of
# Spaces, then Enter on OK, all in one write to the terminal. Every box is flipped, none twice.
menu c "Capitalization Rules" s
waitfor "Around Comparison"
burst=()
for _ in $(seq 11); do burst+=(Space Tab); done
$T send-keys -t $S "${burst[@]}" Enter
waitgone "Around Comparison"
# shellcheck disable=SC2046
"$PREFS" "$WORK/expected.ini" $(flipped "$WORK/accepted.ini" sparith spcompare sprange spbeforeassign \
  spafterassign spbeforecomma spaftercomma spbeforesemi spaftersemi spbeforecolon spaftercolon) >/dev/null ||
  fail "pastelprefs failed"
end=$((SECONDS + 10))
while [ $SECONDS -lt $end ] && ! cmp -s "$INI" "$WORK/expected.ini"; do sleep 0.05; done
cmp -s "$INI" "$WORK/expected.ini" || fail "keys typed ahead: $(diff <(fields "$WORK/expected.ini") <(fields "$INI") | tr '\n' ' ')"
ok

key M-x
for _ in $(seq 100); do [ -s "$WORK/rc" ] && break; sleep 0.05; done
[ "$(cat "$WORK/rc" 2>/dev/null)" = 0 ] || fail "pastel did not exit with status 0"
ok
echo "$pass passed, 0 failed"
