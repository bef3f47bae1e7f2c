#!/usr/bin/env bash
# The replacement of sources under attack and under races, for the batch (/B) and --write: a
# link planted at a backup name by another user of a shared group-writable directory, a file
# saved, edited or deleted while a run holds its new text, two runs at once, a refused
# replacement in a sticky directory, and SIGINT, SIGTERM and SIGKILL while a run is about to
# replace a file. No text is lost in any case, nothing is left beside the sources, and the run
# says what it left alone.
#
# A run is held just before a replacement through PASTEL_TEST_HOLD_BEFORE_REPLACE: the program
# reads the file it names to its end first. Here it names a FIFO that this script keeps open for
# writing: the run is held until the script closes it.
#
# usage: replace_races.sh [BIN_DIR]   (default $PASTEL_BIN_DIR)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR/../../scripts source=pastel_batch_lib.bash
source "$here/../../scripts/pastel_batch_lib.bash"
resolve_bin_dir "${1:-}"

unprivileged_work pastel-races
as_user test -x "$work" || die "$work is not reachable for the unprivileged user: set TMPDIR"
# A run still held when the script ends is ended with it.
HELD_PID=
trap 'if [[ -n $HELD_PID ]]; then kill -KILL "$HELD_PID" 2>/dev/null || true; fi
  chmod -R u+rwX "$work" 2>/dev/null || true; rm -rf "$work"' EXIT

failures=0
fail() {
  echo "  FAIL: $*"
  failures=$((failures + 1))
}
expect_same() { # expect_same FILE TEXT-FILE WHAT
  cmp -s "$1" "$2" || fail "$3"
}
expect_no_leftovers() { # expect_no_leftovers DIR
  local left
  left=$(find "$1" -name '.pastel-*' | head -n 3)
  [[ -z $left ]] || fail "temporary files left: $left"
}

write_small() { # write_small PATH NAME: a program that reformatting changes
  printf '%s\n' "program $2;" "var i:integer;" "begin" "for i:=1 to 3 do" "begin writeln('$2 ',i) end" "end." >"$1"
}
formatted_of() { # formatted_of SOURCE OUT: what the batch makes of SOURCE
  local d=$work/reference.$RANDOM
  mkdir -p "$d/src"
  make_progdir "$d/prog"
  cp "$1" "$d/src/x.pas"
  "$d/prog/pastel" "$d/src/x.pas" /B /S >/dev/null
  cp "$d/src/x.pas" "$2"
}

# --- Holding a run -------------------------------------------------------------------------
# hold_run FIFO OUT CMD...: starts CMD with its replacements held at FIFO and returns once the
# run holds its first one (HELD_PID is the run); 1 when it never comes to hold.
hold_run() {
  local fifo=$1 out=$2
  shift 2
  rm -f "$fifo"
  mkfifo "$fifo"
  chmod 666 "$fifo"
  # Opened for reading and writing, the FIFO needs no partner to open: the run's own open then
  # returns at once, and its read waits until this script closes its end.
  exec {HOLD_FD}<>"$fifo"
  PASTEL_TEST_HOLD_BEFORE_REPLACE=$fifo "$@" >"$out" 2>&1 {HOLD_FD}>&- &
  HELD_PID=$!
  local i fd
  for ((i = 0; i < 400; i++)); do
    for fd in "/proc/$HELD_PID/fd/"*; do
      if [[ $(readlink "$fd" 2>/dev/null) == "$fifo" ]]; then return 0; fi
    done
    if ! kill -0 "$HELD_PID" 2>/dev/null; then break; fi
    sleep 0.05
  done
  release_run "$fifo"
  return 1
}
# release_run FIFO: lets the held run go on; its later replacements are not held.
release_run() {
  rm -f "$1"
  : >"$1"
  exec {HOLD_FD}>&-
}
# wait_run: sets RUN_RC to the held run's exit status.
wait_run() {
  RUN_RC=0
  wait "$HELD_PID" 2>/dev/null || RUN_RC=$?
  HELD_PID=
}

# --- A file saved, edited or deleted while the run holds its new text ----------------------
save_atomic() { # the editor's way: a new file renamed over the old
  printf '%s\n' "program saved;" "begin end." >"$1.new"
  mv -f "$1.new" "$1"
}
edit_in_place() {
  printf '%s\n' "{ appended while the run held its new text }" >>"$1"
}
delete_file() {
  rm -f "$1"
}

changed_case() { # changed_case TITLE MODE ACTION: MODE batch or write
  local title=$1 mode=$2 action=$3
  local dir=$work/changed.$mode.$action
  mkdir -p "$dir/src"
  make_progdir "$dir/prog"
  write_small "$dir/src/a.pas" a
  write_small "$dir/src/b.pas" b
  cp "$dir/src/b.pas" "$dir/b.orig"
  local cmd
  if [[ $mode == batch ]]; then
    cmd=("$dir/prog/pastel" "$dir/src/*.pas" /B)
  else
    cmd=("$dir/prog/pastel" --write --backup "$dir/src/a.pas" "$dir/src/b.pas")
  fi
  echo "$title:"
  local before=$failures
  if ! hold_run "$dir/hold" "$dir/out.txt" "${cmd[@]}"; then
    fail "the run never came to replace a.pas"
    return
  fi
  "$action" "$dir/src/a.pas"
  [[ ! -e $dir/src/a.pas ]] || cp "$dir/src/a.pas" "$dir/a.expected"
  release_run "$dir/hold"
  wait_run
  ((RUN_RC == 2)) || fail "exit status $RUN_RC, not 2"
  if [[ $action == delete_file ]]; then
    [[ ! -e $dir/src/a.pas ]] || fail "a deleted a.pas came back"
  else
    expect_same "$dir/src/a.pas" "$dir/a.expected" "a.pas lost what was saved while the run held it"
  fi
  [[ ! -e $dir/src/a.~as ]] || fail "a.pas got a backup"
  grep -qE "a\.pas( --|:1:) changed while it was being formatted, not replaced$" "$dir/out.txt" ||
    fail "the run does not say a.pas changed"
  expect_same "$dir/src/b.~as" "$dir/b.orig" "b.pas, after it, was not backed up"
  cmp -s "$dir/src/b.pas" "$dir/b.orig" && fail "b.pas, after it, was not replaced"
  expect_no_leftovers "$dir/src"
  if ((failures > before)); then sed 's/^/    | /' "$dir/out.txt"; else echo "  ok"; fi
}

changed_case "batch: a.pas saved by a rename while the run held it" batch save_atomic
changed_case "batch: a.pas edited in place while the run held it" batch edit_in_place
changed_case "batch: a.pas deleted while the run held it" batch delete_file
changed_case "--write: a.pas saved by a rename while the run held it" write save_atomic
changed_case "--write: a.pas edited in place while the run held it" write edit_in_place

# --- Two runs at once ------------------------------------------------------------------------
# A tree of sources, some with a backup already.
make_tree() { # make_tree DIR N
  local dir=$1 n=$2 i
  mkdir -p "$dir/src" "$dir/orig"
  for ((i = 0; i < n; i++)); do
    write_small "$dir/src/f$i.pas" "f$i"
    if ((i % 7 == 0)); then printf 'older backup %d\n' "$i" >"$dir/src/f$i.~as"; fi
  done
  cp -p "$dir/src/"* "$dir/orig/"
}
# check_tree DIR: every source holds its new text, every backup the text it held or the source's
# old one (never the new text), and nothing else is left.
check_tree() {
  local dir=$1 f name backup
  for f in "$dir/orig/"*.pas; do
    name=$(basename "$f")
    backup=$(backup_name "$name")
    cmp -s "$f" "$dir/src/$name" && fail "$name was not replaced"
    if [[ -e $dir/orig/$backup ]]; then
      expect_same "$dir/src/$backup" "$dir/orig/$backup" "the older backup $backup was replaced"
    else
      expect_same "$dir/src/$backup" "$f" "$backup does not hold the old text of $name"
    fi
  done
  expect_no_leftovers "$dir/src"
}

echo "two --write runs, the first held until the second is done:"
before=$failures
dir=$work/two.held
make_tree "$dir" 20
make_progdir "$dir/prog"
if hold_run "$dir/hold" "$dir/first.txt" "$dir/prog/pastel" --write --backup "$dir/src"; then
  rc=0
  "$dir/prog/pastel" --write --backup "$dir/src" >"$dir/second.txt" 2>&1 || rc=$?
  ((rc == 0)) || fail "the second run ended with $rc"
  release_run "$dir/hold"
  wait_run
  ((RUN_RC == 2)) || fail "the first run ended with $RUN_RC, not 2"
  # The first run finds each file it had read changed by the second and leaves it alone (a file
  # its workers read only after the second run has replaced it needs no change).
  grep -qE -- "f0\.pas( --|:1:) changed while it was being formatted, not replaced$" "$dir/first.txt" ||
    fail "the first run does not say f0.pas changed"
  if grep -vE -- "( --|:1:) changed while it was being formatted, not replaced$" "$dir/first.txt" | grep -q .; then
    fail "the first run said more than that files changed"
  fi
  check_tree "$dir"
else
  fail "the first run never came to replace a file"
fi
if ((failures > before)); then sed 's/^/    | /' "$dir/first.txt" | head -n 20; else echo "  ok"; fi

for mode in write batch; do
  echo "two $mode runs at once:"
  before=$failures
  for round in 1 2 3; do
    dir=$work/two.$mode.$round
    make_tree "$dir" 150
    make_progdir "$dir/prog1"
    make_progdir "$dir/prog2"
    if [[ $mode == write ]]; then
      "$dir/prog1/pastel" --write --backup "$dir/src" >"$dir/one.txt" 2>&1 &
      p1=$!
      "$dir/prog2/pastel" --write --backup "$dir/src" >"$dir/two.txt" 2>&1 &
    else
      "$dir/prog1/pastel" "$dir/src/*.pas" /B /S >"$dir/one.txt" 2>&1 &
      p1=$!
      "$dir/prog2/pastel" "$dir/src/*.pas" /B /S >"$dir/two.txt" 2>&1 &
    fi
    p2=$!
    for p in "$p1" "$p2"; do
      rc=0
      wait "$p" || rc=$?
      ((rc == 0 || rc == 2)) || fail "a run ended with $rc"
    done
    if grep -hvE -e "( --|:1:) changed while it was being formatted, not replaced$" -e '^MemAvail' -e '^PASTEL -- done' \
      -e '^LogFile -- ' "$dir/one.txt" "$dir/two.txt" | grep -q .; then
      fail "a run said more than that a file changed: $(grep -hv -e 'changed while' -e '^MemAvail' \
        -e '^PASTEL -- done' -e '^LogFile -- ' "$dir/one.txt" "$dir/two.txt" | head -n 2)"
    fi
    check_tree "$dir"
  done
  if ((failures > before)); then echo "  (round $round)"; else echo "  ok"; fi
done

# --- A link planted at the backup name by another user of a shared directory ---------------
# The shared directory belongs to the group of the unprivileged user (the attacker), who may
# write there; the victim runs the program on a source there and keeps a private file elsewhere.
echo "a link to another user's file planted at the backup name:"
before=$failures
for how in /B /BR --write; do
  dir=$work/planted${how//\//.}
  mkdir -p "$dir/shared" "$dir/victim" "$dir/saved"
  make_progdir "$dir/prog"
  write_small "$dir/shared/main.pas" main
  cp "$dir/shared/main.pas" "$dir/saved/main.pas"
  printf 'precious\n' >"$dir/victim/precious.txt"
  if (($(id -u) == 0)); then
    chown -R "$nobody_uid:$nobody_gid" "$dir/victim"
    chgrp "$nobody_gid" "$dir/shared"
    chmod 2775 "$dir/shared"
    as_user chmod 600 "$dir/victim/precious.txt"
    # The attacker plants the link; the victim (here: the superuser) runs the program.
    as_user ln -s ../victim/precious.txt "$dir/shared/main.~as"
  else
    chmod 600 "$dir/victim/precious.txt"
    ln -s ../victim/precious.txt "$dir/shared/main.~as"
  fi
  rc=0
  if [[ $how == --write ]]; then
    "$dir/prog/pastel" --write --backup "$dir/shared/main.pas" >"$dir/out.txt" 2>&1 || rc=$?
  else
    "$dir/prog/pastel" "$dir/shared/*.pas" "$how" >"$dir/out.txt" 2>&1 || rc=$?
  fi
  ((rc == 2)) || fail "$how: exit status $rc, not 2"
  [[ -f $dir/victim/precious.txt && ! -L $dir/victim/precious.txt ]] || fail "$how: the victim's file is gone"
  [[ $(cat "$dir/victim/precious.txt" 2>/dev/null) == precious ]] || fail "$how: the victim's file was overwritten"
  [[ $(stat -c %a "$dir/victim/precious.txt") == 600 ]] || fail "$how: the victim's file changed its mode"
  [[ -L $dir/shared/main.~as ]] || fail "$how: the planted link was replaced"
  expect_same "$dir/shared/main.pas" "$dir/saved/main.pas" "$how: main.pas was replaced without a backup"
  grep -qE "main\.pas( --|:1:) backup name is not a regular file, not replaced$" "$dir/out.txt" ||
    fail "$how: the run does not say why main.pas was left alone"
  expect_no_leftovers "$dir/shared"
  if ((failures > before)); then sed 's/^/    | /' "$dir/out.txt"; fi
done
((failures > before)) || echo "  ok"

# --- A refused replacement in a sticky directory ---------------------------------------------
# The unprivileged user may write a source of another user's (through its group) in a sticky
# directory, but not replace it there: nothing is made, no backup is left behind that the user
# could not remove again.
if (($(id -u) == 0)); then
  echo "another user's source in a sticky directory:"
  before=$failures
  for how in /B --write; do
    dir=$work/sticky${how//\//.}
    mkdir -p "$dir/tmp" "$dir/saved"
    make_progdir "$dir/prog"
    give_to_user "$dir/prog"
    chmod 1777 "$dir/tmp"
    write_small "$dir/tmp/a.pas" a
    chgrp "$nobody_gid" "$dir/tmp/a.pas"
    chmod 664 "$dir/tmp/a.pas"
    cp "$dir/tmp/a.pas" "$dir/saved/a.pas"
    rc=0
    if [[ $how == --write ]]; then
      as_user "$dir/prog/pastel" --write --backup "$dir/tmp/a.pas" >"$dir/out.txt" 2>&1 || rc=$?
      ((rc == 2)) || fail "$how: exit status $rc, not 2"
    else
      as_user "$dir/prog/pastel" "$dir/tmp/*.pas" /B >"$dir/out.txt" 2>&1 || rc=$?
    fi
    expect_same "$dir/tmp/a.pas" "$dir/saved/a.pas" "$how: a.pas changed"
    [[ ! -e $dir/tmp/a.~as ]] || fail "$how: a backup was left beside the source that was not replaced"
    expect_no_leftovers "$dir/tmp"
    if ((failures > before)); then sed 's/^/    | /' "$dir/out.txt" "$dir/prog/PASTEL.LOG" 2>/dev/null; fi
  done
  ((failures > before)) || echo "  ok"
fi

# --- Signals while a --write run is about to replace a file ---------------------------------
signal_case() { # signal_case SIGNAL STATUS [OPTION]
  local signal=$1 status=$2 option=${3:-}
  local dir=$work/signal.$signal$option
  echo "--write $option: $signal while the run is about to replace a file:"
  local before=$failures
  mkdir -p "$dir/src" "$dir/orig"
  make_progdir "$dir/prog"
  local f
  for f in a b c; do write_small "$dir/src/$f.pas" "$f"; done
  cp "$dir/src/"*.pas "$dir/orig/"
  # A job started in the background by a script ignores SIGINT, and the program keeps a signal
  # that was ignored when it started: env gives the run the default handling back.
  local cmd=(env --default-signal=INT "$dir/prog/pastel" --write)
  [[ -z $option ]] || cmd+=("$option")
  cmd+=("$dir/src")
  if ! hold_run "$dir/hold" "$dir/out.txt" "${cmd[@]}"; then
    fail "the run never came to replace a file"
    return
  fi
  kill "-$signal" "$HELD_PID"
  sleep 0.1
  release_run "$dir/hold"
  wait_run
  ((RUN_RC == status)) || fail "exit status $RUN_RC, not $status"
  for f in a b c; do
    if ! cmp -s "$dir/orig/$f.pas" "$dir/src/$f.pas"; then
      # Replaced: only the file being replaced when the signal came, and with its backup.
      [[ $f == a ]] || fail "$f.pas was replaced after the signal"
      [[ $option != --backup ]] || expect_same "$dir/src/$f.~as" "$dir/orig/$f.pas" "$f.pas was replaced without a backup"
    fi
  done
  if [[ $signal != KILL ]]; then
    grep -q "stopped by SIG$signal" "$dir/out.txt" || fail "the run does not say it was stopped"
  fi
  expect_no_leftovers "$dir/src"
  if ((failures > before)); then sed 's/^/    | /' "$dir/out.txt"; else echo "  ok"; fi
}
signal_case TERM 143 --backup
signal_case INT 130 --backup
signal_case TERM 143 --no-backup
signal_case KILL 137 --no-backup 2>/dev/null
signal_case KILL 137 --backup 2>/dev/null

if ((failures)); then
  echo "FAILED: $failures checks"
  exit 1
fi
echo "passed"
