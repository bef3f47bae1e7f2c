#!/usr/bin/env bash
# Screen tests of the text-mode option dialogs: the probe program runs under a private tmux
# server; keys go in one at a time, and every check waits for its text on the screen or in the
# probe's log instead of sleeping.
#
#   dialogs_screen.sh PROBE PASTELPREFS SCENARIO
#
# Scenarios: save (OK, Cancel, Esc, a refused save), layout (every dialog's place, size and
# controls), notes (the six note boxes), taborder (the controls in their tab order; Cancel after
# changing every control).
set -u
# The checks match box-drawing characters by count, which needs a UTF-8 locale.
export LC_ALL=C.UTF-8
PROBE=$1
PREFS=$2
SCENARIO=$3
WORK=$(mktemp -d)
INI=$WORK/PASTEL.INI
LOG=$WORK/log
T="tmux -L pastel-dialogs-$$"
S=probe
cleanup() { $T kill-server 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT

. "$(dirname "$0")/screen_lib.sh"

$T new-session -d -s $S -x 80 -y 25 "LANG=C.UTF-8 TERM=xterm-256color $PROBE $WORK $LOG; sleep 60"
MARK=0
waitlog ready
waitfor Control


# ---------------------------------------------------------------------------------------------
scenario_save() {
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

# Esc while an input line has the focus, after typing into it, cancels too.
mark
key F2
waitfor "Scratch File Extension"
clear_field
type_text ".ZZ"
waitfor ".ZZ"
escape
waitlog "General refused"
cmp -s "$INI" "$WORK/before.ini" || fail "Esc from an input line changed PASTEL.INI"
[ "$(memory)" = "$(stored "$INI")" ] || fail "Esc from an input line changed the record in force"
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
# The dialog stays open with its edits, the refused field focused and its text selected: a
# digit typed replaces it. The box stands at column 2, screen row 3.
waitgone "Right margin < 128 -- condition failed"
waitfor "Scratch File Extension"
[ "$(cells 8 28 2)" = "5 " ] || fail "Indent Spaces shows '$(cells 8 28 2)' after the refused OK, not the edit 5"
type_text 9
wait_until "the refused Right Margin field did not take the typed 9" eval '[ "$(cells 6 60 3)" = "9  " ]'
mark
escape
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

}

# ---------------------------------------------------------------------------------------------
# Where a dialog stands: its box at desktop cell (column, row), the desktop starting on screen
# row 2, and its title in the row above the box. Control cells count from the box's corner.
BOX_COLUMN=0
BOX_ROW=0
expect_box() {
  local title=$1 width=$2 height=$3 column=$4 row=$5
  BOX_COLUMN=$column
  BOX_ROW=$((row + 2))
  waitrow $((BOX_ROW - 1)) "^ {$column} *-? +$title( |$)"
  waitrow $BOX_ROW "^ {$column}┌─{$((width - 2))}┐"
  waitrow $((BOX_ROW + height - 1)) "^ {$column}└─{$((width - 2))}┘"
  local r
  for ((r = 1; r < height - 1; r++)); do
    [[ $(cells $((BOX_ROW + r)) $column 1) == "│" ]] || fail "$title: no left frame on row $r"
    [[ $(cells $((BOX_ROW + r)) $((column + width - 1)) 1) == "│" ]] || fail "$title: no right frame on row $r"
  done
}
# A text at a control cell of the box in view.
at() {
  local column=$1 row=$2 text=$3 got
  got=$(cells $((BOX_ROW + row)) $((BOX_COLUMN + column)) ${#text})
  [ "$got" = "$text" ] || fail "($column,$row) shows '$got', not '$text'"
}
text() { at "$@"; }
# A check box: its box, then its label after a blank.
check() {
  local column=$1 row=$2 label=${3:-}
  at "$column" "$row" "["
  at $((column + 2)) "$row" "]"
  [ -z "$label" ] || at $((column + 4)) "$row" "$label"
}
# A button: its text within the ten cells from its column.
button() {
  local column=$1 row=$2 label=$3 got
  got=$(cells $((BOX_ROW + row)) $((BOX_COLUMN + column)) 10)
  [[ $got == *"$label"* ]] || fail "button '$label' is not at ($column,$row): '$got'"
}
# A case group: its four items, one per row.
radios() {
  local column=$1 row=$2 item
  for item in Upper Lower Cap "As is"; do
    at "$column" "$row" "("
    at $((column + 4)) "$row" "$item"
    row=$((row + 1))
  done
}
# An input line showing its value (the defaults); the line keeps its first cell free, before the
# text, as room for the mark of a text scrolled to the left.
field() {
  at "$1" "$2" " "
  at $(($1 + 1)) "$2" "$3"
}

close_dialog() {
  mark
  escape
  waitlog "$1 refused"
}

scenario_layout() {
  mark
  key F5
  expect_box "Block Structure" 46 14 13 1
  text 29 2 "Blank Line"
  text 17 3 "Indent"
  text 28 3 "Before"
  text 36 3 "After"
  local row=5 label
  for label in "begin .. end" "case" "loops" "subprograms" "declarations"; do
    text 3 $row "$label"
    check 18 $row
    check 28 $row
    check 36 $row
    row=$((row + 1))
  done
  button 19 11 OK
  button 32 11 Cancel
  close_dialog BlockStructure
  ok

  key F4
  expect_box "'if' Statements" 64 12 8 2
  check 2 2 "Blank Line Before"
  check 26 2 "Indent"
  check 39 2 "Blank Line After"
  text 4 4 "then"
  check 4 5 "Newline Before"
  check 4 6 "Indent"
  check 4 7 "Newline After"
  text 38 4 "else"
  check 38 5 "Newline Before"
  check 38 6 "Indent"
  check 38 7 "Newline After"
  button 38 9 OK
  button 49 9 Cancel
  close_dialog IfStatements
  ok

  key F3
  expect_box "Spaces" 47 14 17 2
  check 2 2 "Around Arithmetic"
  text 25 2 "( + - * / )"
  check 2 3 "Around Comparison"
  text 25 3 "( = <> > < >= <= )"
  check 2 4 "Around Range"
  text 25 4 "( .. )"
  check 2 6 "Before"
  check 14 6 "After Assignment"
  check 2 7 "Before"
  check 14 7 "After Comma"
  check 2 8 "Before"
  check 14 8 "After Semicolon"
  check 2 9 "Before"
  check 14 9 "After Colon"
  button 23 11 OK
  button 34 11 Cancel
  close_dialog Spaces
  ok

  key F2
  expect_box "General" 76 15 2 1
  text 2 2 "Scratch File Extension"
  field 25 2 ".PTL"
  text 2 3 "Backup Extension Char"
  field 25 3 "~"
  text 2 5 "Indent Spaces"
  field 25 5 "2"
  text 2 6 "Line Wrap Indent"
  field 25 6 "3"
  text 2 7 "Minimum Line Length"
  field 25 7 "30"
  check 1 9 "Wrap to Punctuation"
  button 27 9 "Note:"
  check 1 10 "Blank Line After Wrap"
  text 38 2 "Left Margin"
  field 57 2 "0"
  text 38 3 "Right Margin"
  field 57 3 "80"
  check 38 5 "Break Line"
  text 55 5 "Filler"
  field 61 5 "-"
  button 65 5 "Note:"
  check 38 7 "Pad 'function', etc."
  button 65 7 "Note:"
  check 38 8 "Keep Blank Lines"
  button 65 8 "Note:"
  check 38 9 "UpCase GOTO, EXIT, etc."
  check 38 10 "Blank line before 'with'"
  check 3 12 "Do not reformat interface part of unit."
  button 52 12 OK
  button 62 12 Cancel
  close_dialog General
  ok

  key F6
  expect_box "Capitalization Rules" 44 15 14 1
  text 5 2 "Reserved Word"
  radios 5 3
  text 25 2 "Identifier"
  radios 25 3
  check 5 8 "Use Dictionary"
  button 31 8 "Note:"
  check 5 9 "Prompt for new words"
  check 5 10 "Reserve Directives"
  button 31 10 "Note:"
  button 21 12 OK
  button 31 12 Cancel
  close_dialog CapitalizationRules
  ok
}

# ---------------------------------------------------------------------------------------------
# A note box: centred on the desktop (rows 2 to 24 of the 25, its title row included), as wide
# as its longest line plus 4 and as high as its lines plus 6; line k in row k + 1 from column 2,
# "Ok" from 14 columns left of the right edge, 3 rows above the bottom.
expect_note() {
  local title=$1 width=$2
  shift 2
  local height=$(($# + 6))
  local column=$(((80 - width) / 2))
  waitfor "$title"
  local top
  top=$(screen | grep -nE "^.{$column}┌─{$((width - 2))}┐" | head -n 1 | cut -d: -f1)
  [ -n "$top" ] || fail "note $title: no $width-column box at column $column"
  BOX_COLUMN=$column
  BOX_ROW=$top
  at 0 $((height - 1)) "└$(printf '─%.0s' $(seq $((width - 2))))┘"
  # Centred: the rows above and below it (title row included) differ by at most one.
  local above=$((top - 1 - 2)) below=$((24 - (top + height - 1)))
  [ $((above - below)) -ge -1 ] && [ $((above - below)) -le 1 ] || fail "note $title is not centred: $above above, $below below"
  [[ $(cells $((top - 1)) "$column" "$width") == *"$title"* ]] || fail "note $title: title row"
  local k=1 line
  for line in "$@"; do
    if [ -n "$line" ]; then
      at 2 $((k + 1)) "$line"
    else
      at 1 $((k + 1)) "$(printf ' %.0s' $(seq $((width - 2))))"
    fi
    k=$((k + 1))
  done
  button $((width - 14)) $((height - 3)) Ok
}

scenario_notes() {
  key F6
  waitfor "Reserved Word"
  tabs 3
  key Enter
  expect_note Dictionary 36 "Use the optional dictionary for" "capitalization" "" \
    "If the prompt box is checked you" "will be prompted for new words," "else the above rules apply."
  escape
  waitgone "else the above rules apply."
  tabs 3
  key Enter
  expect_note Directives 44 "Treat directives (virtual, far, etc.) as" "reserved words for capitalization" "" \
    "If not checked, directives will be" "treated as identifiers."
  # Its Ok button has the focus: Enter closes it too.
  key Enter
  waitgone "treated as identifiers."
  close_dialog CapitalizationRules
  ok

  key F2
  waitfor "Scratch File Extension"
  tabs 6
  key Enter
  expect_note "Continuation Lines" 45 "Continuation line wrap will be to the" \
    "first of '=', ':', ':=', '(' if possible." "" "If not possible, Line Wrap Indent" "will be used."
  escape
  waitgone "will be used."
  tabs 6
  key Enter
  expect_note "Break Line" 39 "These are highly visible comments" "inserted at strategic points." \
    "They are formed by filling a line" "with the pattern (*-------------*)" \
    "Filler is used to form the line." "" "This is also the pattern recognized" \
    "when removing a break line."
  escape
  waitgone "when removing a break line."
  tabs 2
  key Enter
  expect_note Padding 41 "Blank pad 'function', 'procedure' and" "'destructor' to the same length as" \
    "'constructor'." "" "This can provide a neater look in" "object definitions."
  escape
  waitgone "object definitions."
  tabs 2
  key Enter
  expect_note "Keep Blank Lines" 40 "Keep blank lines from the original" "source." "" \
    "If this box is checked, it overrides" "all of the blank line before/after" "options elsewhere."
  escape
  waitgone "options elsewhere."
  close_dialog General
  ok
}

# ---------------------------------------------------------------------------------------------
# Walks a dialog's controls in tab order, from the first (which has the focus) to OK, pressing
# Space on every other check box of the given parity, and returns with Enter on OK. Each word
# names the control's preference, or "-" for one that is no check box. The file then holds
# exactly those preferences flipped: a control out of order flips a neighbour instead.
walk() {
  local dialog=$1 parity=$2
  shift 2
  local n=0 name toggled=()
  for name in "$@"; do
    if [ "$name" != - ]; then
      if [ $((n % 2)) = "$parity" ]; then
        key Space
        toggled+=("$name")
      fi
      n=$((n + 1))
    fi
    key Tab
  done
  local before=$WORK/walk-before.ini
  if [ -f "$INI" ]; then cp "$INI" "$before"; else "$PREFS" "$before" >/dev/null; fi
  mark
  key Enter
  waitlog "$dialog accepted"
  # shellcheck disable=SC2046
  "$PREFS" "$WORK/expected.ini" $(flipped "$before" "${toggled[@]}") >/dev/null || fail "pastelprefs failed"
  cmp -s "$INI" "$WORK/expected.ini" || fail "$dialog parity $parity: $(diff <(fields "$WORK/expected.ini") <(fields "$INI") | tr '\n' ' ')"
}

walk_both() {
  local open=$1 shows=$2 dialog=$3
  shift 3
  local parity
  for parity in 0 1; do
    key "$open"
    waitfor "$shows"
    walk "$dialog" $parity "$@"
  done
  ok
}

# Changes every control of a dialog in tab order, then Cancel (one stop past OK): the file and
# the record in force stay as they were. Each word says what the control is: a check box's
# preference (Space flips it), "t" an input line (its text becomes 9), "r+" and "r-" a case group
# (the next or the previous item is selected: an arrow key past the group's last or first item
# moves the focus out of it), "-" a Note: button.
cancel_all() {
  local open=$1 shows=$2 dialog=$3 c
  shift 3
  key "$open"
  waitfor "$shows"
  for c in "$@"; do
    case $c in
      -) ;;
      t)
        clear_field
        type_text 9
        ;;
      r+) key Down Space ;;
      r-) key Up Space ;;
      *) key Space ;;
    esac
    key Tab
  done
  key Tab
  cp "$INI" "$WORK/cancel-before.ini"
  mark
  key Enter
  waitlog "$dialog refused"
  cmp -s "$INI" "$WORK/cancel-before.ini" || fail "$dialog: Cancel after changing every control changed PASTEL.INI"
  [ "$(memory)" = "$(stored "$INI")" ] || fail "$dialog: Cancel after changing every control changed the record in force"
  ok
}

scenario_taborder() {
  walk_both F5 "begin .. end" BlockStructure \
    beginend.blockindent beginend.blockbefore beginend.blockafter \
    caseblock.blockindent caseblock.blockbefore caseblock.blockafter \
    loops.blockindent loops.blockbefore loops.blockafter \
    subprograms.blockindent subprograms.blockbefore subprograms.blockafter \
    declarations.blockindent declarations.blockbefore declarations.blockafter
  walk_both F4 "Blank Line Before" IfStatements \
    ifblankbefore ifindent ifblankafter thennlbefore thenindent thennlafter \
    elsenlbefore elseindent elsenlafter
  walk_both F3 "Around Arithmetic" Spaces \
    sparith spcompare sprange spbeforeassign spafterassign spbeforecomma spaftercomma \
    spbeforesemi spaftersemi spbeforecolon spaftercolon
  # The five fields, then the columns: the Note: buttons and input lines are passed by.
  walk_both F2 "Scratch File Extension" General \
    - - - - - wrappunct - blankafterwrap - - breakline - - padfunc - keepblank - \
    upcasegoto blankwith skipinterface
  # The case groups take one stop each.
  walk_both F6 "Reserved Word" CapitalizationRules \
    - - usedict - promptnew reservedirectives -

  cancel_all F5 "begin .. end" BlockStructure a b c d e f g h i j k l m n o
  cancel_all F4 "Blank Line Before" IfStatements a b c d e f g h i
  cancel_all F3 "Around Arithmetic" Spaces a b c d e f g h i j k
  cancel_all F2 "Scratch File Extension" General t t t t t a - b t t c t - d - e - f g h
  # Reserved words are Lower and identifiers As is (the defaults: no dialog here changed them).
  cancel_all F6 "Reserved Word" CapitalizationRules r+ r- a - b c -
}

case $SCENARIO in
  save | layout | notes | taborder) "scenario_$SCENARIO" ;;
  *)
    echo "unknown scenario $SCENARIO"
    exit 2
    ;;
esac
key F9
echo "$pass passed, 0 failed"
