#!/usr/bin/env bash
# The text-mode interface end to end: the built `pastel` runs in a private tmux server, keys go in
# with send-keys, and the screen is read back with capture-pane (every check waits for its text;
# nothing sleeps in place of a check). The program runs from a copy in a sandbox, so its
# PASTEL.INI and PASTEL.CAP are the test's own.
#
# Covered: start-up (a file from the command line, used as given; two arguments open nothing; no
# terminal), the About boxes, Reformat Source (the scratch copy opens beside the source), Replace
# Original File through its questions (backup made, source replaced, scratch deleted; then an
# existing backup answered No, and Cancel), Esc on message boxes, a question that needs a taller
# box, the dictionary prompt during a run, the progress box during a long run, the scroll bars,
# Tile with 2, 3 and 5 windows, window numbers and Alt-1..9, a file that cannot be opened, the
# Open dialog (case-blind *.PAS, directories, history), the screen following a terminal resize,
# and the option dialogs (changed and confirmed, cancelled) when the real dialogs are built.
#
# usage: text_interface.sh [BIN_DIR]   (default $PASTEL_BIN_DIR)
set -euo pipefail
export LC_ALL=C.UTF-8  # character counts of screen rows (box drawings are one character each)

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
# shellcheck source-path=SCRIPTDIR/../../scripts source=pastel_batch_lib.bash
source "$here/../../scripts/pastel_batch_lib.bash"
resolve_bin_dir "${1:-}"
command -v tmux >/dev/null || die "tmux is missing (scripts/setup.sh installs it)"

work=$(mktemp -d "${TMPDIR:-/tmp}/pastel-tui.XXXXXX")
server="pastel-tui-$$"
T=(tmux -L "$server" -f /dev/null)
cleanup() {
  "${T[@]}" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

prog="$work/prog"   # the program directory: pastel and its side files
src="$work/src"     # the sources, and the current directory of every run
mkdir -p "$prog" "$src"
cp "$BIN/pastel" "$BIN/pastel-text" "$prog/"
PREFS="$BIN/pastelprefs"

passed=0
failed=0
scenario=""

screen() { "${T[@]}" capture-pane -p -t "$S" 2>/dev/null || true; }
fail() {
  echo "FAIL [$scenario]: $*"
  echo "--- screen ---"
  screen
  echo "--------------"
  failed=$((failed + 1))
  return 1
}
ok() { passed=$((passed + 1)); }

# wait_until SECONDS MESSAGE COMMAND...: polls COMMAND until it succeeds; fails with MESSAGE
# when SECONDS have passed.
wait_until() {
  local end=$((SECONDS + $1)) message=$2
  shift 2
  while ((SECONDS < end)); do
    "$@" && return 0
    sleep 0.03
  done
  fail "$message"
}
on_screen() { screen | grep -qF -- "$1"; }
off_screen() { ! on_screen "$1"; }
row_is() { screen | sed -n "$1p" | grep -qE -- "$2"; }

# waitfor TEXT [SECONDS]: until TEXT appears on the screen; waitgone TEXT [SECONDS]: until it is
# no longer there.
waitfor() { wait_until "${2:-10}" "'$1' did not appear" on_screen "$1"; }
waitgone() { wait_until "${2:-10}" "'$1' did not go away" off_screen "$1"; }
# waitrow ROW REGEX [SECONDS]: until screen row ROW (1-based) matches REGEX.
waitrow() { wait_until "${3:-10}" "row $1 never matched /$2/" row_is "$1" "$2"; }
# rowof TEXT: the first screen row holding TEXT.
rowof() { screen | grep -nF -- "$1" | head -1 | cut -d: -f1; }

key() { "${T[@]}" send-keys -t "$S" "$@"; }
# Keys that begin with ESC (Alt+letter, Esc itself) need a pause after them, or the next key
# is read as part of the same sequence.
esc_key() {
  key "$@"
  sleep 0.25
}
# clear_field: empties the line edit that has the focus (its cursor stands at the end).
clear_field() { "${T[@]}" send-keys -t "$S" -N 80 BSpace; }
# click TEXT: a left click on the first cell of TEXT on the screen (SGR mouse reports).
click() {
  local row line col
  row=$(rowof "$1")
  [[ -n $row ]] || fail "nothing to click: '$1'" || return 1
  line=$(screen | sed -n "${row}p")
  line=${line%%"$1"*}
  col=$((${#line} + 1))
  "${T[@]}" send-keys -t "$S" -l $'\e[<0;'"$col;$row"'M'
  "${T[@]}" send-keys -t "$S" -l $'\e[<0;'"$col;$row"'m'
}
typed() { "${T[@]}" send-keys -t "$S" -l "$1"; }
menu() {  # menu LETTER ITEM: Alt+LETTER, then the item's hot key once that menu is open
  local shows
  case $1 in
    f) shows="Exit        Alt-X" ;;
    w) shows="│ Cascade" ;;
    c) shows="Reset to Defaults" ;;
    p) shows="Replace Original File" ;;
    a) shows="Ombudsman" ;;
  esac
  esc_key "M-$1"
  waitfor "$shows" 5 || return 1
  key "$2"
  waitgone "$shows" 5
}

# start ARGS...: runs pastel in $src with ARGS, in a terminal of 80 by 25 unless COLS/ROWS say.
# The keys and the screen are those of session $S (tui); start_another SESSION ARGS... runs a
# second instance of the program beside it in a session of its own (its status in rc.SESSION),
# and the checks then follow whichever session S names.
S=tui
start() {
  "${T[@]}" kill-server 2>/dev/null || true
  S=tui
  start_another tui "$@"
}
start_another() {
  local session=$1 rc=$work/rc
  shift
  [[ $session == tui ]] || rc=$work/rc.$session
  rm -f "$rc" "$work/stty"
  local args="" a
  for a in "$@"; do args+=" $(printf '%q' "$a")"; done
  "${T[@]}" new-session -d -s "$session" -x "${COLS:-80}" -y "${ROWS:-25}" \
    "cd $(printf '%q' "$src") && env LANG=C.UTF-8 TERM=xterm-256color $(printf '%q' "$prog/pastel")$args; s=\$?; stty -a > $(printf '%q' "$work/stty") 2>&1; echo \$s > $(printf '%q' "$rc"); sleep 600"
  local was=$S
  S=$session
  waitfor "F10:Menu"
  S=$was
}
# quit: Alt-X, then the exit status must be 0.
quit() {
  local rc=$work/rc
  [[ $S == tui ]] || rc=$work/rc.$S
  esc_key M-x
  local end=$((SECONDS + 10))
  while ((SECONDS < end)); do
    [[ -s $rc ]] && break
    sleep 0.03
  done
  [[ "$(cat "$rc" 2>/dev/null)" == 0 ]] || fail "exit status '$(cat "$rc" 2>/dev/null)', not 0"
}
# open_by_name NAME: File/Open (F3) and the name typed into the name field.
open_by_name() {
  key F3
  waitfor "Open Source File"
  clear_field                    # the field starts with the wildcard
  typed "$1"
  key Enter
  waitgone "Open Source File"
}

sample() {  # sample NAME: a copy of samples/ledger.pas as $src/NAME
  cp "$source_dir/samples/ledger.pas" "$src/$1"
}

run() {  # run NAME: one scenario; a failed check ends the scenario, not the script
  scenario=$1
  local before
  before=$(ls -A "$src")
  if "$1"; then
    echo "ok   $1"
  else
    echo "FAIL $1"
  fi
  "${T[@]}" kill-server 2>/dev/null || true
  # What the scenario left in the sources' folder goes: the Open dialog's scenario lists it.
  local name
  while IFS= read -r name; do
    [[ -n $name ]] && ! grep -qxF -- "$name" <<<"$before" && rm -rf "${src:?}/$name"
  done < <(ls -A "$src")
}

# --- scenarios ---------------------------------------------------------------------------------

no_terminal() {
  local err rc=0
  err=$("$prog/pastel" </dev/null 2>&1 >/dev/null) || rc=$?
  ((rc == 1)) || fail "status $rc without a terminal, not 1" || return 1
  [[ $(printf '%s\n' "$err" | wc -l) == 1 && $err == *"not a terminal"* ]] ||
    fail "stderr was: $err" || return 1
  ok
}

menus_and_status() {
  sample Ledger.Pas
  start Ledger.Pas
  # The argument is used as given (not upper-cased) and opens window 1.
  waitrow 2 '1 Ledger\.Pas' && ok || return 1
  waitrow 1 '^ File  Window  Control  PASTEL  About' && ok || return 1
  waitrow 25 '^ Alt-F1:Exit  Alt-F2:Close  Alt-F3:Toggle 43/50  F10:Menu' && ok || return 1
  # The memory field: a number, right-aligned, ending one column before the right edge.
  waitrow 25 '[0-9]+[KM]?$' && [[ $(screen | sed -n 25p | awk '{print length($0)}') == 79 ]] && ok ||
    fail "memory field not at columns 71..79" || return 1
  esc_key M-f
  waitfor "Open        F3" && waitfor "Exit        Alt-X" && ok || return 1
  esc_key Escape
  waitgone "Exit        Alt-X" || return 1
  menu c r                      # Reset to Defaults writes the preference file
  local end=$((SECONDS + 5))
  while ((SECONDS < end)) && [[ ! -s $prog/PASTEL.INI ]]; do sleep 0.03; done
  [[ $(stat -c %s "$prog/PASTEL.INI" 2>/dev/null) == 141 ]] && ok || fail "PASTEL.INI not written" || return 1
  menu a c
  waitfor "Copyright Notice" && ok || return 1
  key Enter
  waitgone "Copyright Notice" || return 1
  key F10                       # selects the menu bar; Down opens the first menu
  sleep 0.1
  key Down
  waitfor "Open        F3" && ok || return 1
  esc_key Escape
  waitgone "Open        F3" || return 1
  quit && ok
}

# about_box LETTER TITLE WIDTH LAST: About and the item's hot letter open a box WIDTH by 15 cells
# (frame included) with TITLE in the row above it; its last text line LAST stands above the Ok
# button, inside the frame, and Enter on the button closes the box.
about_box() {
  local title=$2 width=$3 last=$4 dashes top bottom lastrow okrow
  esc_key M-a
  waitfor "Ombudsman" 5 || return 1
  key "$1"
  waitfor "$last" || return 1
  dashes=$(printf '─%.0s' $(seq $((width - 2))))
  top=$(rowof "┌$dashes┐")
  bottom=$(rowof "└$dashes┘")
  [[ -n $top && -n $bottom ]] && (( bottom - top + 1 == 15 )) ||
    fail "$title: no $width by 15 box (frame rows ${top:-?}..${bottom:-?})" || return 1
  screen | sed -n "$((top - 1))p" | grep -qF -- "$title" || fail "$title: not in the row above the box" || return 1
  lastrow=$(rowof "$last")
  okrow=$(screen | sed -n "${top},${bottom}p" | grep -n ' Ok ' | head -1 | cut -d: -f1)
  [[ -n $okrow ]] && okrow=$((top + okrow - 1))
  [[ -n $okrow ]] && (( lastrow < okrow && okrow < bottom )) ||
    fail "$title: Ok button not below its last line (text row $lastrow, button row ${okrow:-none})" || return 1
  key Enter
  waitgone "$last" || return 1
}

about_boxes() {
  start
  about_box p "Product Support" 64 "the source: Replace Original File always keeps a backup." && ok || return 1
  about_box b "Ombudsman" 74 "name first." && ok || return 1
  about_box c "Copyright Notice" 40 "shared freely." && ok || return 1
  quit && ok
}

reformat_and_replace() {
  sample main.pas
  cp "$src/main.pas" "$work/main.orig"
  "$PREFS" "$prog/PASTEL.INI" >/dev/null
  start main.pas
  waitrow 2 '1 main\.pas' || return 1
  menu p f
  # The scratch copy opens and both windows stand side by side.
  waitrow 2 '1 main\.pas.*2 main\.PTL' && ok || return 1
  [[ -f $src/main.PTL ]] && ok || fail "no scratch copy" || return 1
  cp "$src/main.PTL" "$work/main.new"
  esc_key M-1
  menu p r
  waitfor "Copy" && waitfor "main.PTL to main.pas ?" && ok || return 1
  key y
  waitfor "Original saved to main.~as" && ok || return 1
  key Enter                     # Enter presses the only button, OK
  waitfor "Delete main.PTL?" && ok || return 1
  key y
  waitgone "2 main.PTL" && ok || return 1
  cmp -s "$src/main.~as" "$work/main.orig" && ok || fail "backup is not the old source" || return 1
  cmp -s "$src/main.pas" "$work/main.new" && ok || fail "source is not the reformatted copy" || return 1
  [[ ! -e $src/main.PTL ]] && ok || fail "scratch copy not deleted" || return 1
  # The source window was reloaded from disk: it shows the reformatted text now.
  waitfor "program Ledger;" && ok || return 1
  quit && ok
}

existing_backup_no_then_cancel() {
  sample two.pas
  printf 'old backup\r\n' >"$src/two.~as"
  "$PREFS" "$prog/PASTEL.INI" >/dev/null
  start two.pas
  waitrow 2 '1 two\.pas' || return 1
  menu p f
  waitrow 2 '2 two\.PTL' || return 1
  cp "$src/two.PTL" "$work/two.new"
  esc_key M-1
  menu p r
  waitfor "two.PTL to two.pas ?" || return 1
  key y
  waitfor "Replace two.~as?" && ok || return 1
  key n                         # keep the old backup, replace the source anyway
  waitfor "Delete two.PTL?" || return 1
  key n                         # keep the scratch copy and its window
  waitgone "Delete two.PTL?" || return 1
  [[ $(cat "$src/two.~as") == $'old backup\r' ]] && ok || fail "old backup changed" || return 1
  cmp -s "$src/two.pas" "$work/two.new" && ok || fail "source not replaced after No" || return 1
  [[ -f $src/two.PTL ]] && screen | grep -qF "2 two.PTL" && ok || fail "scratch copy or its window gone" || return 1
  # Cancel on the backup question: no file changes.
  local before
  before=$(cd "$src" && sha1sum two.* | sort)
  esc_key M-1
  menu p r
  waitfor "two.PTL to two.pas ?" || return 1
  key y
  waitfor "Replace two.~as?" || return 1
  click "Cancel  "               # the button, not the Esc key
  waitgone "Replace two.~as?" || return 1
  screen | grep -qF "Original saved" && { fail "Cancel went on"; return 1; }
  [[ $(cd "$src" && sha1sum two.* | sort) == "$before" ]] && ok || fail "files changed after Cancel" || return 1
  quit && ok
}

escape_on_messages() {
  "$PREFS" "$prog/PASTEL.INI" >/dev/null
  printf 'program Notes;\r\nbegin\r\nend.\r\n' >"$src/notes.txt"
  start
  menu p f                      # no window: an error box
  waitfor "No file selected." && waitfor "Error" && ok || return 1
  esc_key Escape
  waitgone "No file selected." && ok || return 1
  open_by_name notes.txt
  waitrow 2 "1 $src/notes\\.txt" || return 1
  menu p f
  waitfor "Not a .PAS file.  Continue?" && waitfor "Warning" && ok || return 1
  esc_key Escape                # Esc answers Cancel, which is a refusal
  waitgone "Not a .PAS file." || return 1
  [[ ! -e $src/notes.PTL ]] && ok || fail "Esc went on with the run" || return 1
  quit && ok
}

long_question() {
  # A source so deep that the Copy question wraps to more rows than the box's usual nine hold.
  # The last folder is padded so that the source path's last wrapped piece (the message box
  # cuts a word longer than its 35 columns) holds "main.pas ?" whole. It stands outside $src,
  # whose listing the Open dialog's scenario checks.
  local dir="$work/deep/a-folder-with-a-long-name/another-folder-with-a-long-name/and-one-more"
  local pad=x
  while (( (${#dir} + ${#pad} + 9) % 35 != 20 )); do pad+=x; done
  dir+=$pad
  mkdir -p "$dir"
  cp "$source_dir/samples/ledger.pas" "$dir/main.pas"
  "$PREFS" "$prog/PASTEL.INI" >/dev/null
  start "$dir/main.pas"
  waitrow 2 'main\.pas' || return 1
  menu p f
  waitrow 2 '2 .*main\.PTL' || return 1
  esc_key M-1
  menu p r
  waitfor "Confirm" || return 1
  waitfor "main.pas ?" && ok || return 1
  esc_key Escape                # Cancel: nothing is copied
  waitgone "main.pas ?" || return 1
  cmp -s "$dir/main.pas" "$source_dir/samples/ledger.pas" && ok || fail "the source changed after Esc" || return 1
  quit && ok
}

dictionary_prompt() {
  "$PREFS" "$prog/PASTEL.INI" usedict=1 promptnew=1 >/dev/null
  printf 'program Dict;\r\nvar counter: integer;\r\nbegin\r\n  counter := 1\r\nend.\r\n' >"$src/dict.pas"
  start dict.pas
  waitrow 2 '1 dict\.pas' || return 1
  menu p f
  local asked=0 i word row
  for ((i = 0; i < 10; i++)); do
    waitfor "Capitalize" 10 || return 1
    # The label (the new word) stands two rows below the box's top frame.
    row=$(($(rowof "Capitalize") + 3))
    word=$(screen | sed -n "${row}p" | sed 's/.*│ \([A-Za-z]*\) .*/\1/')
    if [[ ${word,,} == counter ]]; then
      clear_field
      typed "CoUnTer"
      asked=1
    fi
    key Enter
    waitgone "│ $word " || return 1
    screen | grep -qF "Capitalize" || break
  done
  ((asked == 1)) && ok || fail "never asked for counter" || return 1
  waitfor "2 dict.PTL" || return 1
  grep -q "CoUnTer := 1" "$src/dict.PTL" && ok || fail "spelling not used: $(cat "$src/dict.PTL")" || return 1
  grep -qx "CoUnTer" <(tr -d '\r' <"$prog/PASTEL.CAP") && ok || fail "dictionary not saved" || return 1
  quit && ok
}

progress_box() {
  # A source long enough for the run to take a while: the "WAIT" box with its line number shows
  # while the engine has control, and goes when the run ends.
  "$PREFS" "$prog/PASTEL.INI" >/dev/null
  awk 'BEGIN {
    print "unit Long;\r"; print "interface\r"; print "implementation\r"
    for (i = 0; i < 100000; i++) {
      printf "procedure P%d(A: Integer);\r\nbegin\r\n  if A > %d then WriteLn(A * 2) else A := A - 1;\r\nend;\r\n\r\n", i, i
    }
    print "end.\r" }' >"$src/long.pas"
  start long.pas
  waitrow 2 '1 long\.pas' || return 1
  menu p f
  waitfor "WAIT" && ok || return 1
  waitfor "Processing ..." && ok || return 1
  local end=$((SECONDS + 20)) seen=""
  while ((SECONDS < end)) && [[ -z $seen ]]; do
    seen=$(screen | grep -oE "Line# [1-9][0-9]*" | head -1)
    screen | grep -qF "2 long.PTL" && break
    sleep 0.02
  done
  [[ -n $seen ]] && ok || fail "the line number never rose above the first line" || return 1
  waitfor "2 long.PTL" 30 && waitgone "WAIT" && ok || return 1
  quit && ok
  # The later steps list this directory: a file left here would push theirs out of view.
  rm -f "$src"/long.*
}

scroll_bars() {
  local k
  for ((k = 1; k <= 100; k++)); do printf 'L%d %s\n' "$k" "$(printf 'abcdefghij%.0s' {1..10})"; done >"$src/wide.pas"
  start wide.pas
  waitrow 4 '^│L1 abc' || return 1
  click "▼"                     # the vertical bar's lower arrow: one line on
  waitrow 4 '^│L2 abc' && ok || return 1
  click "►"                     # the horizontal bar's right arrow: one column on
  waitrow 4 '^│2 abcd' && ok || return 1
  key PageDown                  # a page is the 20 rows the window shows
  waitrow 4 '^│22 abcd' && ok || return 1
  quit && ok
}

tiling_and_numbers() {
  local n
  for n in 1 2 3 4 5 6; do sample "t$n.pas"; done
  start t1.pas
  waitrow 2 '1 t1\.pas' || return 1
  open_by_name t2.pas
  # The dialog gives full paths: the titles of narrow windows show their ends.
  waitfor "t2.pas" || return 1
  menu w t
  waitrow 2 '1 t1\.pas.* 2 [^ ]*t2\.pas' && ok || return 1
  open_by_name t3.pas
  menu w t
  waitrow 2 '1 t1\.pas.* 2 [^ ]*t2\.pas.* 3 [^ ]*t3\.pas' && ok || return 1
  open_by_name t4.pas
  open_by_name t5.pas
  menu w t
  # Two columns: windows 1 and 2 on the left, 3, 4 and 5 on the right (23 desktop rows).
  waitrow 2 '1 t1\.pas.* 3 [^ ]*t3\.pas' && ok || return 1
  [[ $(rowof "t2.pas") == 13 && $(rowof "t4.pas") == 9 && $(rowof "t5.pas") == 17 ]] && ok ||
    fail "rows of windows 2, 4, 5: $(rowof "t2.pas") $(rowof "t4.pas") $(rowof "t5.pas")" || return 1
  # Alt-2 selects window 2 by its number; Alt-F2 closes it; the next window is number 6.
  esc_key M-2
  esc_key M-F2
  waitgone "t2.pas" && ok || return 1
  open_by_name t6.pas
  waitrow 2 ' 6 [^ ]*t6\.pas' && ok || return 1
  menu w c                      # Cascade: each window one cell right of and below the one before
  waitrow 2 '1 t1\.pas' && waitrow 6 ' 6 [^ ]*t6\.pas' && ok || return 1
  quit && ok
}

cannot_open() {
  start nosuch.pas
  waitfor "Cannot open file nosuch.pas." && ok || return 1
  key Enter
  waitgone "Cannot open file" || return 1
  screen | grep -qF "1 nosuch.pas" && { fail "a window was opened"; return 1; }
  ok
  open_by_name gone.pas
  waitfor "Cannot open file" && waitfor "$src/gone.pas" && ok || return 1
  key Enter
  waitgone "Cannot open file" || return 1
  # The next window still gets number 1: no window was made.
  sample there.pas
  open_by_name there.pas
  waitfor "there.pas" || return 1
  quit && ok
}

two_arguments() {
  sample a.pas
  sample b.pas
  start a.pas b.pas
  sleep 0.3                     # give a window time to appear: none must
  screen | grep -qF "a.pas" && { fail "a file was opened"; return 1; }
  ok
  quit && ok
}

open_dialog() {
  sample lower.pas
  sample UPPER.PAS
  sample Mixed.Pas
  printf 'x\n' >"$src/other.txt"
  mkdir -p "$src/subdir"
  sample subdir/inner.pas
  start
  key F3
  waitfor "Open Source File" || return 1
  waitfor "[subdir]" && waitfor "lower.pas" && waitfor "UPPER.PAS" && waitfor "Mixed.Pas" && ok || return 1
  screen | grep -qF "other.txt" && { fail "other.txt listed"; return 1; }
  clear_field
  typed "subdir"
  key Enter                     # a directory: the list changes to it
  waitfor "inner.pas" && ok || return 1
  clear_field
  typed "inner.pas"
  key Enter
  waitfor "1 $src/subdir/inner.pas" && ok || return 1
  # The name typed last comes back from the history (Down in the name field).
  key F3
  waitfor "Open Source File" || return 1
  key Down
  waitfor "Name  inner.pas" && ok || return 1
  key Down
  waitfor "Name  subdir" && ok || return 1
  esc_key Escape
  waitgone "Open Source File" || return 1
  quit && ok
}

terminal_resize() {
  sample r.pas
  start r.pas
  waitrow 2 '1 r\.pas' || return 1
  "${T[@]}" resize-window -t "$S" -x 100 -y 50
  waitrow 50 '^ Alt-F1:Exit.*[0-9][KM]?$' && ok || return 1
  menu w t                      # one window fills the larger desktop
  waitrow 49 '┘$' && ok || return 1
  # Alt-F3 asks the terminal for another size; tmux ignores it, and the screen stays usable.
  esc_key M-F3
  waitrow 1 '^ File' && ok || return 1
  quit && ok
}

option_dialogs() {
  if [[ ! -f $source_dir/dosui/dialogs/CMakeLists.txt ]]; then
    echo "note: option dialogs not built yet (stand-in linked); their checks run once they are"
    return 0
  fi
  sample opts.pas
  "$PREFS" "$prog/PASTEL.INI" >/dev/null
  cp "$prog/PASTEL.INI" "$work/ini.before"
  start opts.pas
  waitrow 2 '1 opts\.pas' || return 1
  # Cancelled: nothing is written.
  menu c b
  waitfor "Block Structure" || return 1
  key Space
  esc_key Escape
  waitgone "Blank Line" || return 1
  cmp -s "$prog/PASTEL.INI" "$work/ini.before" && ok || fail "PASTEL.INI changed after Esc" || return 1
  menu p f
  waitrow 2 '2 opts\.PTL' || return 1
  cp "$src/opts.PTL" "$work/opts.first"
  # Changed and confirmed: the first box (Indent of begin .. end) toggled, OK.
  esc_key M-1
  menu c b
  waitfor "Block Structure" || return 1
  key Space
  key Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Enter
  waitgone "Blank Line" || return 1
  "$PREFS" --show "$prog/PASTEL.INI" | grep -qx "beginend.blockindent=0" && ok ||
    fail "PASTEL.INI does not hold the new value" || return 1
  esc_key M-1
  menu p f
  local end=$((SECONDS + 10))
  while ((SECONDS < end)) && cmp -s "$src/opts.PTL" "$work/opts.first"; do sleep 0.05; done
  ! cmp -s "$src/opts.PTL" "$work/opts.first" && ok || fail "the next reformat did not use the new value" || return 1
  quit && ok
}

# wait_exit STATUS: the program has ended with STATUS (within 10 seconds).
wait_exit() {
  local end=$((SECONDS + 10))
  while ((SECONDS < end)); do
    [[ -s $work/rc ]] && break
    sleep 0.03
  done
  [[ "$(cat "$work/rc" 2>/dev/null)" == "$1" ]] || fail "exit status '$(cat "$work/rc" 2>/dev/null)', not $1"
}
# prompt_source NAME: a source with two new words for the dictionary prompt, and the preferences
# that ask for them.
prompt_source() {
  "$PREFS" "$prog/PASTEL.INI" usedict=1 promptnew=1 >/dev/null
  rm -f "$prog/PASTEL.CAP"
  printf 'program Words;\r\nvar counter, other: integer;\r\nbegin\r\n  counter := 1\r\nend.\r\n' >"$src/$1"
}

quit_during_prompt() {
  # Alt-X while the Capitalize prompt waits (its OK button focused): the prompt ends as Cancel
  # does, "Stop processing?" follows, and after Yes the program ends.
  prompt_source quit.pas
  start quit.pas
  waitrow 2 '1 quit\.pas' || return 1
  menu p f
  waitfor "Capitalize" || return 1
  key Tab
  sleep 0.15
  esc_key M-x
  waitfor "Stop processing?" && waitgone "Capitalize" && ok || return 1
  key y
  wait_exit 0 && ok || return 1
  # Alt-F1 on "Stop processing?": the box ends as Cancel (a refusal), the prompt comes back, and
  # once the run is over the program ends.
  start quit.pas
  waitrow 2 '1 quit\.pas' || return 1
  menu p f
  waitfor "Capitalize" || return 1
  esc_key Escape                # Esc in the input line, where the focus is: Cancel
  waitfor "Stop processing?" && ok || return 1
  esc_key M-F1
  waitgone "Stop processing?" && waitfor "Capitalize" && ok || return 1
  key Enter                     # the word as it is; then the next word
  waitfor "│ counter   counter" || return 1
  esc_key Escape
  waitfor "Stop processing?" || return 1
  key y
  waitfor "Save changes to dictionary?" && ok || return 1
  key y
  wait_exit 0 && ok || return 1
  [[ -s $prog/PASTEL.CAP ]] && ok || fail "the word answered before the quit was not saved" || return 1
}

escape_in_prompt() {
  # The prompt opens with the focus in its input line: Esc there cancels it.
  prompt_source esc.pas
  start esc.pas
  waitrow 2 '1 esc\.pas' || return 1
  menu p f
  waitfor "Capitalize" || return 1
  esc_key Escape
  waitfor "Stop processing?" && waitgone "Capitalize" && ok || return 1
  key y
  waitgone "Stop processing?" || return 1
  quit && ok
}

no_commands_over_boxes() {
  # F3 and Alt-F3 while a message box or an option dialog is open do nothing: the keys after
  # them still reach the box, and no Open dialog comes up behind it.
  "$PREFS" "$prog/PASTEL.INI" >/dev/null
  start
  menu p f
  waitfor "No file selected." || return 1
  key F3
  key Enter
  waitgone "No file selected." || return 1
  on_screen "Open Source File" && { fail "F3 opened the Open dialog over the message box"; return 1; }
  ok
  menu c g
  waitfor "Scratch File Extension" || return 1
  key F3
  esc_key Escape
  waitgone "Scratch File Extension" || return 1
  on_screen "Open Source File" && { fail "F3 opened the Open dialog over the General dialog"; return 1; }
  ok
  # With no box open, F3 works.
  key F3
  waitfor "Open Source File" && ok || return 1
  esc_key Escape
  waitgone "Open Source File" || return 1
  quit && ok
}

# A source that aborts near its end, long enough to scroll.
aborting_source() {
  {
    printf 'program Stops;\r\nbegin\r\n'
    for ((k = 1; k <= 60; k++)); do printf '  x%d := %d;\r\n' "$k" "$k"; done
    printf '  else y := 2;\r\nend.\r\n'
  } >"$src/$1"
}

focus_after_stops() {
  "$PREFS" "$prog/PASTEL.INI" >/dev/null
  aborting_source stops.pas
  sample other.pas
  start stops.pas
  waitrow 2 '1 stops\.pas' || return 1
  menu p f
  waitfor "Abort at line 63" && ok || return 1
  key Enter
  waitgone "Abort at line" || return 1
  # The keys go to the source's window again: PageDown scrolls it.
  key PageDown
  waitrow 4 '^│  x19 := 19;' && ok || return 1
  # The title of the focused window is drawn as it was before the box (active).
  local before after
  before=$("${T[@]}" capture-pane -p -e -t "$S" | sed -n 2p)
  menu a c
  waitfor "Copyright Notice" || return 1
  key Enter
  waitgone "Copyright Notice" || return 1
  local end=$((SECONDS + 5))
  while ((SECONDS < end)); do
    after=$("${T[@]}" capture-pane -p -e -t "$S" | sed -n 2p)
    [[ $after == "$before" ]] && break
    sleep 0.03
  done
  [[ $after == "$before" ]] && ok || fail "title row after a box: $after (before: $before)" || return 1
  # "Stop processing?" Yes: the keys go back to the window the run was started from.
  quit || return 1
  prompt_source words.pas
  start words.pas
  waitrow 2 '1 words\.pas' || return 1
  open_by_name other.pas
  waitrow 2 "2 $src/other\\.pas" || return 1
  esc_key M-1
  menu p f
  waitfor "Capitalize" || return 1
  esc_key Escape
  waitfor "Stop processing?" || return 1
  key y
  waitgone "Stop processing?" || return 1
  key F3                        # the keyboard works at all
  waitfor "Open Source File" || return 1
  esc_key Escape
  waitgone "Open Source File" || return 1
  esc_key M-F2                  # closes the focused window, which must be window 1
  waitgone "1 words.pas" && ok || return 1
  # Alt-F2: the focus goes on to the next window, which the keys then scroll.
  waitrow 4 '^│\{ Ledger: a small' || return 1
  key PageDown
  waitrow 4 "^│$(sed -n 21p "$source_dir/samples/ledger.pas" | cut -c1-20 | sed 's/[][\.*^$(){}+?|]/\\&/g')" && ok ||
    return 1
  quit && ok
}

# terminal_restored: after the program ended, the terminal is as a shell needs it: the normal
# screen, no mouse reports, the cursor shown, and the line discipline echoing whole lines.
terminal_restored() {
  local flags
  flags=$("${T[@]}" display -p -t "$S" '#{alternate_on} #{mouse_any_flag} #{mouse_button_flag} #{cursor_flag}')
  [[ $flags == "0 0 0 1" ]] || fail "terminal left with alternate screen, mouse, mouse, cursor = $flags" || return 1
  grep -qE '(^| )echo( |$)' "$work/stty" && grep -qE '(^| )icanon( |$)' "$work/stty" ||
    fail "tty left raw: $(tr '\n' ' ' <"$work/stty")" || return 1
  on_screen "terminate called" && { fail "the program aborted"; return 1; }
  return 0
}
# signal_program SIGNAL: sends SIGNAL to the program running in the pane.
signal_program() {
  local shell pid
  shell=$("${T[@]}" display -p -t "$S" '#{pane_pid}')
  pid=$(pgrep -P "$shell" | head -1)
  [[ -n $pid ]] || fail "no program to signal" || return 1
  kill "-$1" "$pid"
}

ways_out() {
  # A dictionary too long to load: its message, then the program ends (status 0) and gives the
  # terminal back.
  "$PREFS" "$prog/PASTEL.INI" usedict=1 promptnew=1 >/dev/null
  seq -f 'Word%g' 16381 >"$prog/PASTEL.CAP"
  sample full.pas
  start full.pas
  waitrow 2 '1 full\.pas' || return 1
  menu p f
  waitfor "Dictionary overflow." && ok || return 1
  key Enter
  wait_exit 0 && terminal_restored && ok || return 1
  rm -f "$prog/PASTEL.CAP"
  # SIGTERM while the program waits for keys: status 143, the terminal given back.
  "$PREFS" "$prog/PASTEL.INI" >/dev/null
  start full.pas
  waitrow 2 '1 full\.pas' || return 1
  signal_program TERM || return 1
  wait_exit 143 && terminal_restored && ok || return 1
  # SIGTERM while a box is open.
  start
  menu a c
  waitfor "Copyright Notice" || return 1
  signal_program TERM || return 1
  wait_exit 143 && terminal_restored && ok || return 1
  # SIGINT during a long Reformat: status 130, and its partial scratch copy is gone.
  awk 'BEGIN {
    print "unit Long;\r"; print "interface\r"; print "implementation\r"
    for (i = 0; i < 100000; i++) {
      printf "procedure P%d(A: Integer);\r\nbegin\r\n  if A > %d then WriteLn(A * 2) else A := A - 1;\r\nend;\r\n\r\n", i, i
    }
    print "end.\r" }' >"$src/stop.pas"
  start stop.pas
  waitrow 2 '1 stop\.pas' || return 1
  menu p f
  waitfor "WAIT" || return 1
  wait_until 10 "no scratch copy begun" test -e "$src/stop.PTL" || return 1
  signal_program INT || return 1
  wait_exit 130 && terminal_restored && ok || return 1
  [[ ! -e $src/stop.PTL ]] && ok || fail "the partial scratch copy was left" || return 1
  rm -f "$src"/stop.*
}

# answer_prompts: Enter on every Capitalize prompt of the run under way, until it is over.
answer_prompts() {
  local i
  for ((i = 0; i < 20; i++)); do
    wait_until 10 "the run never asked or ended" eval 'on_screen Capitalize || on_screen "F10:Menu"' || return 1
    sleep 0.1
    on_screen "Capitalize" || return 0
    local row word
    row=$(($(rowof "Capitalize") + 3))
    word=$(screen | sed -n "${row}p" | sed 's/.*│ \([A-Za-z]*\) .*/\1/')
    key Enter
    waitgone "│ $word " || return 1
  done
}

two_instances() {
  # Two instances of the program on one program directory. The preferences: the second
  # instance's General dialog shows the indent the first one saved meanwhile, and its OK keeps it.
  "$PREFS" "$prog/PASTEL.INI" usedict=1 promptnew=1 >/dev/null
  rm -f "$prog/PASTEL.CAP"
  printf 'program Alpha;\r\nbegin\r\nend.\r\n' >"$src/alpha.pas"
  printf 'program Beta;\r\nbegin\r\nend.\r\n' >"$src/beta.pas"
  printf 'program Gamma;\r\nbegin\r\nend.\r\n' >"$src/gamma.pas"
  start alpha.pas
  start_another two beta.pas
  S=tui
  menu c g
  waitfor "Scratch File Extension" || return 1
  key Tab Tab
  clear_field
  typed 4
  key Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab
  key Enter
  waitgone "Scratch File Extension" || return 1
  "$PREFS" --show "$prog/PASTEL.INI" | grep -qx "indent=4" || fail "the first instance did not save" || return 1
  S=two
  menu c g
  waitfor "Scratch File Extension" || return 1
  # Indent Spaces: the box at column 2, screen row 3; the field at control cell (25, 5).
  local line
  line=$(screen | sed -n 8p)
  [[ ${line:28:1} == 4 ]] && ok || fail "the second instance shows the indent '${line:28:1}'" || return 1
  key Tab Tab Tab
  clear_field
  typed 5                       # Line Wrap Indent
  key Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab
  key Enter
  waitgone "Scratch File Extension" || return 1
  "$PREFS" --show "$prog/PASTEL.INI" | grep -qx "indent=4" && "$PREFS" --show "$prog/PASTEL.INI" | grep -qx "wrap=5" &&
    ok || fail "the second OK undid the first: $("$PREFS" --show "$prog/PASTEL.INI" | grep -E '^(indent|wrap)=' | tr '\n' ' ')" ||
    return 1
  # The dictionary: the first instance loads it and adds Alpha, the second adds Beta, then the
  # first adds Gamma: its save keeps Beta.
  S=tui
  menu p f
  answer_prompts || return 1
  waitfor "2 alpha.PTL" || return 1
  S=two
  menu p f
  answer_prompts || return 1
  waitfor "2 beta.PTL" || return 1
  S=tui
  esc_key M-1
  open_by_name gamma.pas
  menu p f
  answer_prompts || return 1
  waitfor "gamma.PTL" || return 1
  [[ $(tr -d '\r' <"$prog/PASTEL.CAP" | tr '\n' ' ') == "Alpha Beta Gamma " ]] && ok ||
    fail "PASTEL.CAP holds: $(tr '\r\n' '  ' <"$prog/PASTEL.CAP")" || return 1
  S=two
  quit || return 1
  S=tui
  quit && ok
}

# raw SEQUENCE: bytes as the terminal sends them (the keys of an xterm, which TERM names; tmux's
# own names for Home and End send other bytes).
raw() { "${T[@]}" send-keys -t "$S" -l "$1"; }

tabs_and_scroll_keys() {
  # A line of ten TABs and a word: drawn 88 columns wide although it holds 18 bytes. End scrolls
  # to the end of the widest line as drawn, Home back to its start.
  {
    printf 'program Tabs;\r\n'
    printf '\t\t\t\t\t\t\t\t\t\tTAILTEXT\r\n'
    for ((k = 3; k <= 60; k++)); do printf 'line%d\r\n' "$k"; done
    printf 'LASTLINE\r\n'
  } >"$src/tabs.pas"
  start tabs.pas
  waitrow 4 '^│program Tabs;' || return 1
  on_screen "TAILTEXT" && { fail "the text after the TABs shows before scrolling"; return 1; }
  key Right
  waitrow 4 '^│rogram Tabs;' && ok || return 1
  raw $'\eOF'                   # End
  waitrow 5 'TAILTEXT *$' && ok || return 1
  raw $'\eOH'                   # Home
  waitrow 4 '^│program Tabs;' && ok || return 1
  # Ctrl+End: the last line at the bottom, from its first column; Ctrl+Home: the first line.
  raw $'\eOF'
  waitrow 5 'TAILTEXT *$' || return 1
  raw $'\e[1;5F'                # Ctrl+End
  waitrow 23 '^│LASTLINE' && ok || return 1
  raw $'\e[1;5H'                # Ctrl+Home
  waitrow 4 '^│program Tabs;' && ok || return 1
  quit && ok
}

dialog_keys() {
  "$PREFS" "$prog/PASTEL.INI" >/dev/null
  sample boxes.pas
  start
  # Capitalization Rules: Down in the Reserved Word group selects Cap (from Lower); OK saves it.
  menu c c
  waitfor "Reserved Word" || return 1
  key Down
  key Tab Tab Tab Tab Tab Tab Tab
  key Enter
  waitgone "Reserved Word" || return 1
  "$PREFS" --show "$prog/PASTEL.INI" | grep -qx "reservedcase=Cap" && ok ||
    fail "Down then OK saved $("$PREFS" --show "$prog/PASTEL.INI" | grep reservedcase)" || return 1
  # General: entering Indent Spaces selects its 2, so the 4 typed replaces it.
  menu c g
  waitfor "Scratch File Extension" || return 1
  key Tab Tab
  typed 4
  key Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab
  key Enter
  waitgone "Scratch File Extension" || return 1
  "$PREFS" --show "$prog/PASTEL.INI" | grep -qx "indent=4" && ok ||
    fail "typed 4 over the indent saved $("$PREFS" --show "$prog/PASTEL.INI" | grep '^indent=')" || return 1
  # The Open dialog: a name typed over the wildcard replaces it.
  key F3
  waitfor "Open Source File" || return 1
  typed "boxes.pas"
  key Enter
  waitfor "1 $src/boxes.pas" && ok || return 1
  quit && ok
}

# mouse_at COLUMN ROW KIND: a mouse report (1-based cell): press, release, or drag.
mouse_at() {
  case $3 in
    press) raw $'\e[<0;'"$1;$2"'M' ;;
    release) raw $'\e[<0;'"$1;$2"'m' ;;
    drag) raw $'\e[<32;'"$1;$2"'M' ;;
  esac
}

mouse_and_zoom() {
  sample m.pas
  start m.pas
  waitrow 24 '^└◄ +►┘$' || return 1
  # A drag from the lower-right corner of the window (column 80, row 24) to (60, 18) resizes it.
  mouse_at 80 24 press
  mouse_at 70 20 drag
  mouse_at 60 18 drag
  mouse_at 60 18 release
  waitrow 18 '^└◄ {50,60}►┘▒{18,22}$' && ok || return 1
  # The zoom button (the last cell of the title row) zooms the window over the desktop: its
  # bottom frame stays on row 24, above the status line.
  local zoom
  zoom=$(screen | sed -n 2p | sed 's/▒.*//')
  zoom=${#zoom}
  mouse_at "$zoom" 2 press
  mouse_at "$zoom" 2 release
  waitrow 24 '^└◄ +►┘$' && waitrow 25 '^ Alt-F1:Exit' && ok || return 1
  # A click on F10:Menu selects the menu bar as F10 does: Down then opens the File menu.
  local col
  col=$(screen | sed -n 25p | awk '{print index($0, "F10:Menu")}')
  mouse_at $((col + 2)) 25 press
  mouse_at $((col + 2)) 25 release
  sleep 0.2
  key Down
  waitfor "Open        F3" && ok || return 1
  esc_key Escape
  waitgone "Open        F3" || return 1
  quit && ok
}

look() {
  # OK and Cancel of General and Capitalization Rules: OK's shadow column stands between them.
  "$PREFS" "$prog/PASTEL.INI" usedict=1 promptnew=1 >/dev/null
  local long=AVeryLongIdentifierNameThatRunsOverTheFrameOfTheCapitalizeBox123456
  ((${#long} == 67)) || fail "the identifier is ${#long} characters" || return 1
  printf 'program P;\r\nvar %s: integer;\r\nbegin\r\nend.\r\n' "$long" >"$src/look.pas"
  start look.pas
  waitrow 2 '1 look\.pas' || return 1
  local letter
  for letter in g c; do
    menu c "$letter"
    waitfor "Cancel" || return 1
    screen | grep -qE ' OK +▄ +Cancel ' && ok || fail "OK and Cancel touch" || return 1
    esc_key Escape
    waitgone "Cancel" || return 1
  done
  # The 67-character identifier in the Capitalize box: cut with an ellipsis inside the frame,
  # the input line as wide as beside a short word of 24 characters.
  menu p f
  waitfor "│ P   P" || return 1
  key Enter
  waitfor "…" || return 1
  local row line
  row=$(rowof "…")
  line=$(screen | sed -n "${row}p")
  [[ ${line:69:1} == "│" && ${line:12:24} == "${long:0:23}…" ]] && ok ||
    fail "the long word's row: '$line'" || return 1
  line=$(screen | sed -n "$((row + 1))p")
  [[ ${line:39:28} == "$(printf '▀%.0s' {1..28})" ]] && ok || fail "the input line is not 28 wide: '$line'" || return 1
  esc_key Escape
  waitfor "Stop processing?" || return 1
  key y
  waitfor "Save changes to dictionary?" || return 1
  key n
  waitgone "Save changes to dictionary?" || return 1
  # One version everywhere: the Copyright box says what --version says.
  local version
  version=$("$prog/pastel" --version | awk '{print $2}')
  menu a c
  waitfor "Copyright Notice" || return 1
  waitfor "PASTEL $version" && ok || return 1
  key Enter
  waitgone "Copyright Notice" || return 1
  quit && ok
}

# ONLY=NAME runs one scenario (for a developer following one failure).
for name in look mouse_and_zoom dialog_keys tabs_and_scroll_keys two_instances ways_out quit_during_prompt escape_in_prompt no_commands_over_boxes focus_after_stops no_terminal menus_and_status about_boxes reformat_and_replace existing_backup_no_then_cancel escape_on_messages long_question dictionary_prompt progress_box scroll_bars tiling_and_numbers cannot_open two_arguments open_dialog terminal_resize option_dialogs; do
  [[ -z ${ONLY:-} || $ONLY == "$name" ]] && run "$name"
done

echo "$passed passed, $failed failed"
((failed == 0))
