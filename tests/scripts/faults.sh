#!/usr/bin/env bash
# Fault injection in batch mode: `pastel 'src/*.pas' /B` while the disk fills during a write, the
# program directory is read-only or its log cannot be made, a source is read-only, unreadable or
# vanishes between the search and its load, a backup cannot be written or its name is taken by a
# directory, or a symbolic link stands at the name of the log or the scratch file. In every case:
# exit status 2 when the console reports the failure or a source is left alone (0 otherwise), no source loses a byte (it is unchanged, or its backup holds it exactly), every backup
# is an exact copy of what its source held, no temporary file is left beside the sources, every
# source that was replaced means what it meant (pastelcheck), and the log says what happened.
#
# Permission bits stop no write for root, so when run as root the permission cases run as the
# unprivileged user nobody (setpriv or runuser); as any other user they run as that user.
#
# usage: faults.sh [BIN_DIR]   (default $PASTEL_BIN_DIR)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR/../../scripts source=pastel_batch_lib.bash
source "$here/../../scripts/pastel_batch_lib.bash"
resolve_bin_dir "${1:-}"

unprivileged_work pastel-faults
as_user test -x "$work" || die "$work is not reachable for the unprivileged user: set TMPDIR"

# --- Sources -------------------------------------------------------------------------------
# Small programs laid out badly enough that reformatting changes them.
write_small() {
  local path=$1 name=$2
  printf '%s\n' "program $name;" "var i:integer;" "begin" "for i:=1 to 3 do" \
    "begin writeln('$name ',i) end" "end." >"$path"
}
# write_long PATH LINES INDENT: a program of LINES statements, each indented by INDENT blanks.
write_long() {
  local path=$1 lines=$2 indent=$3
  awk -v n="$lines" -v ind="$indent" 'BEGIN {
      pad = sprintf("%" ind "s", "")
      print "program long;"; print "var x: integer;"; print "begin"
      for (i = 0; i < n; i++) print pad "x := x + " i ";"
      print "end."
    }' >"$path"
}

# --- Case set-ups: each may change the sources and set LIMIT_KB, AS_USER, HOLD_HOOK, and PERMS
# (modes set once the sources are saved) ----------------------------------------------------
setup_disk_full_output() {
  write_long "$src/b.pas" 20000 1 # its reformatted text alone is larger than the limit
  LIMIT_KB=128
}
setup_disk_full_output_copied_backup() {
  # As above, for a source whose backup would be a copy (its owner may not write it): the failure
  # names the source, and no backup is made for a text that cannot be written.
  write_long "$src/b.pas" 20000 1
  PERMS+=("464 $src/b.pas")
  LIMIT_KB=128
}
setup_disk_full_backup() {
  # Shrinks to below the limit, but its backup copy does not fit. A source its owner may not
  # write (only its group may, and the superuser who runs this) is backed up by a copy (a second
  # name of its file would leave the backup read-only); otherwise the backup shares the source's
  # file and writes nothing.
  write_long "$src/b.pas" 3000 200
  PERMS+=("464 $src/b.pas")
  LIMIT_KB=128
}
setup_progdir_readonly() {
  AS_USER=1
  PERMS+=("555 $prog")
}
setup_log_is_directory() {
  mkdir "$prog/PASTEL.LOG"
}
setup_source_readonly() {
  AS_USER=1
  PERMS+=("444 $src/b.pas")
  STATUS=2
}
setup_source_unreadable() {
  AS_USER=1
  PERMS+=("000 $src/b.pas")
}
setup_source_vanishes() {
  # b.pas is deleted while the program holds a.pas loaded: after the search, before b's load.
  HOLD_HOOK=vanish_b
}
vanish_b() {
  rm -f "$src/b.pas" "$saved/b.pas"
}
setup_backup_is_directory() {
  mkdir "$src/b.~as"
  STATUS=2
}
setup_scratch_unwritable() {
  # Opening succeeds, every write fails with ENOSPC: only the scratch file lacks its text. The
  # scratch file is a device like /dev/full (a symbolic link to it would not be followed).
  if (($(id -u) == 0)); then
    mknod "$prog/PASTEL.TMP" c "$(stat -c '%t' /dev/full)" "$(stat -c '%T' /dev/full)"
  else
    SKIP="making a device needs root"
  fi
}
setup_log_is_link() {
  # A link planted at the log's name, to a file that does not exist yet: never followed.
  ln -s "$dir/planted-log" "$prog/PASTEL.LOG"
  ABSENT+=("$dir/planted-log")
}
setup_scratch_is_link() {
  ln -s "$dir/planted-scratch" "$prog/PASTEL.TMP"
  ABSENT+=("$dir/planted-scratch")
}
setup_source_dir_readonly() {
  AS_USER=1
  PERMS+=("555 $src")
}

# name # set-up # options # log lines (extended regexps, ';' between; '-' for no log at all) #
# console lines # files replaced # files untouched (unchanged, no backup)
cases=(
  'disk full while the output is written#setup_disk_full_output#/B#SourceFileName: .*/a\.pas;a\.pas saved as .*a\.~as;SourceFileName: .*/b\.pas;^Abort at line [0-9]+\. File_Err -- Write .*/b\.pas -- IOResult = 27$#PASTEL -- done#a#b'
  'disk full while the output of a source backed up by a copy is written#setup_disk_full_output_copied_backup#/B#SourceFileName: .*/b\.pas;^Abort at line [0-9]+\. File_Err -- Write .*/b\.pas -- IOResult = 27$#PASTEL -- done#a#b c'
  'disk full while the backup is copied#setup_disk_full_backup#/B/S#b\.pas$;^Abort at line [0-9]+\. File_Err -- (Open|Write) .*b\.~as -- IOResult = 27$#Error in processing, see LogFile\.;PASTEL -- done#a#b c'
  'program directory read-only#setup_progdir_readonly#/B#-#^Cannot open Log File, IOResult = 13$##a b c'
  'log file cannot be created#setup_log_is_directory#/B /S#-#^Cannot open Log File, IOResult = 21$##a b c'
  'source file read-only#setup_source_readonly#/B#SourceFileName: .*/b\.pas;b\.pas: read-only, not replaced$;c\.pas saved as .*c\.~as#b\.pas: read-only, not replaced$;PASTEL -- done#a c#b'
  'source file unreadable#setup_source_unreadable#/B#SourceFileName: .*/b\.pas;^Cannot open source file\.$;^Abort at line [0-9]+\. File_Err -- Cannot open input file$#Error in processing, see LogFile\.;PASTEL -- done#a#b c'
  'source vanishes before its load#setup_source_vanishes#/B /S#SourceFileName: .*/b\.pas;^Cannot open source file\.$;^Abort at line [0-9]+\. File_Err -- Cannot open input file$#Error in processing, see LogFile\.#a#b c'
  'backup path is a directory#setup_backup_is_directory#/B#SourceFileName: .*/b\.pas;b\.pas -- backup name is not a regular file, not replaced$;c\.pas saved as .*c\.~as#b\.pas -- backup name is not a regular file, not replaced$#a c#b'
  'scratch file cannot be written#setup_scratch_unwritable#/B#c\.pas saved as .*c\.~as;^Abort at line [0-9]+\. File_Err -- Write .*PASTEL\.TMP -- IOResult = 28$#Error in processing, see LogFile\.;PASTEL -- done#a b c#'
  'log file is a symbolic link#setup_log_is_link#/B#-#^Cannot open Log File, IOResult = 40$##a b c'
  'scratch file is a symbolic link#setup_scratch_is_link#/B#SourceFileName: .*/a\.pas;^Abort at line [0-9]+\. File_Err -- Open .*PASTEL\.TMP -- IOResult = 40$#Error in processing, see LogFile\.##a b c'
  'source folder read-only#setup_source_dir_readonly#/B /S#^Abort at line [0-9]+\. File_Err -- (Open|Write) .*a\.pas -- IOResult = 13$#Error in processing, see LogFile\.##a b c'
)

# Start-up reads the preference file before the search; each run re-reads it in StartFile. A FIFO
# as PASTEL.INI makes those reads rendezvous with this script: count_startup_reads tells how many
# reads come before the first file's run, and run_with_fifo holds that file's read open (the program
# waits in it, the search done and a.pas loaded) while HOLD_HOOK runs. Each open is served on a
# FIFO of its own: before the record is written the path is renamed to a fresh FIFO, so a read
# that comes next always waits for this script and never meets the writer of the one before.
feed_fifo() { # feed_fifo FIFO PREFS HOLD_AT COUNTFILE: serves every open of FIFO
  local fifo=$1 prefs=$2 hold_at=$3 countfile=$4 n=0
  while :; do
    exec 3>"$fifo"
    n=$((n + 1))
    echo "$n" >"$countfile"
    mkfifo "$fifo.next"
    mv -f "$fifo.next" "$fifo"
    if ((n == hold_at)); then "$HOLD_HOOK"; fi
    cat "$prefs" >&3
    exec 3>&-
  done
}
run_with_fifo() { # run_with_fifo HOLD_AT CMD...: runs CMD with PASTEL.INI served through a FIFO
  local hold_at=$1
  shift
  mv "$prog/PASTEL.INI" "$prog/prefs.bin"
  mkfifo "$prog/PASTEL.INI"
  feed_fifo "$prog/PASTEL.INI" "$prog/prefs.bin" "$hold_at" "$prog/reads" &
  local feeder=$! rc=0
  "$@" || rc=$?
  kill "$feeder" 2>/dev/null || true
  wait "$feeder" 2>/dev/null || true
  rm -f "$prog/PASTEL.INI" "$prog/PASTEL.INI.next"
  mv "$prog/prefs.bin" "$prog/PASTEL.INI"
  return "$rc"
}
count_startup_reads() {
  prog=$work/calibrate
  make_progdir "$prog"
  mkdir -p "$work/calibrate-empty"
  HOLD_HOOK=true run_with_fifo 0 timeout 60 "$prog/pastel" "$work/calibrate-empty/*.pas" /B /S >/dev/null
  cat "$prog/reads" 2>/dev/null || echo 0
}

failures=0
fail() {
  echo "  FAIL: $*"
  failures=$((failures + 1))
}

startup_reads=
run_case() {
  local title=$1 setup=$2 options=$3 log_expect=$4 console_expect=$5 replaced=$6 untouched=$7
  local dir
  dir=$work/case$((++case_number))
  prog=$dir/prog
  src=$dir/src
  saved=$dir/saved
  make_progdir "$prog"
  mkdir -p "$src" "$saved"
  local f
  for f in a b c; do write_small "$src/$f.pas" "$f"; done
  LIMIT_KB=
  AS_USER=0
  HOLD_HOOK=
  STATUS=0
  PERMS=()
  ABSENT=()
  SKIP=
  "$setup"
  if [[ -n $SKIP ]]; then
    echo "$title: skipped ($SKIP)"
    return
  fi
  for f in a b c; do cp -p "$src/$f.pas" "$saved/$f.pas"; done
  if ((AS_USER)); then give_to_user "$dir"; fi
  local perm
  for perm in "${PERMS[@]}"; do chmod ${perm% *} "${perm#* }"; done

  # Run it.
  local rc=0 runner=()
  if ((AS_USER)); then runner=(as_user); fi
  if [[ -n $LIMIT_KB ]]; then
    # Past the limit a write fails with EFBIG once SIGXFSZ is ignored (as the shell passes on).
    runner+=(bash -c 'trap "" XFSZ; ulimit -f "$0"; exec "$@"' "$LIMIT_KB")
  fi
  if [[ -n $HOLD_HOOK ]]; then
    [[ -n $startup_reads ]] || startup_reads=$(count_startup_reads)
    prog=$dir/prog
    run_with_fifo $((startup_reads + 1)) "${runner[@]}" timeout 120 "$prog/pastel" "$src/*.pas" $options \
      >"$dir/console.txt" 2>&1 || rc=$?
  else
    "${runner[@]}" timeout 120 "$prog/pastel" "$src/*.pas" $options >"$dir/console.txt" 2>&1 || rc=$?
  fi
  chmod -R u+rwX "$dir" 2>/dev/null || true
  if (($(id -u) == 0)); then chown -R 0:0 "$dir"; fi

  echo "$title:"
  # A batch that reports a failure ends with 2, as one that leaves a source alone; any other with 0.
  if grep -qE '^(Error in processing, see LogFile\.|Cannot open Log File|Cannot write Log File)' "$dir/console.txt"; then
    STATUS=2
  fi
  ((rc == STATUS)) || fail "exit status $rc, not $STATUS"
  for f in "${ABSENT[@]}"; do
    [[ ! -e $f ]] || fail "$f was made through a symbolic link"
  done

  # No source loses a byte; backups are exact copies; replaced sources mean the same.
  local name backup
  for f in "$saved"/*.pas; do
    name=$(basename "$f")
    backup=$(backup_name "$name")
    if [[ -f $src/$backup ]] && ! cmp -s "$f" "$src/$backup"; then
      fail "backup $backup differs from what $name held"
    fi
    if ! cmp -s "$f" "$src/$name"; then
      if [[ ! -f $src/$backup ]] || ! cmp -s "$f" "$src/$backup"; then
        fail "$name changed without a backup of its text"
      elif ! "$BIN/pastelcheck" "$f" "$src/$name" >"$dir/meaning.txt" 2>&1; then
        fail "$name replaced by a text of another meaning: $(head -n 1 "$dir/meaning.txt")"
      fi
    fi
  done
  for f in "$src"/*; do
    name=$(basename "$f")
    case $name in
      [abc].pas | [abc].~as) ;;
      *) [[ -d $f ]] || fail "stray file $name beside the sources" ;;
    esac
  done
  for f in $replaced; do
    if cmp -s "$saved/$f.pas" "$src/$f.pas"; then fail "$f.pas was not replaced"; fi
  done
  for f in $untouched; do
    if [[ -e $saved/$f.pas ]] && ! cmp -s "$saved/$f.pas" "$src/$f.pas"; then fail "$f.pas changed"; fi
    if [[ -f $src/$f.~as ]]; then fail "$f.pas got a backup"; fi
  done

  # The log and the console say what happened.
  local pattern
  if [[ $log_expect == - ]]; then
    if [[ -e $prog/PASTEL.LOG && ! -d $prog/PASTEL.LOG ]]; then fail "a log file was made"; fi
  else
    IFS=';' read -r -a patterns <<<"$log_expect"
    for pattern in "${patterns[@]}"; do
      grep -Eq -- "$pattern" "$prog/PASTEL.LOG" 2>/dev/null || fail "log lacks /$pattern/"
    done
  fi
  if [[ -n $console_expect ]]; then
    IFS=';' read -r -a patterns <<<"$console_expect"
    for pattern in "${patterns[@]}"; do
      grep -Eq -- "$pattern" "$dir/console.txt" || fail "console lacks /$pattern/"
    done
  fi
  if ((failures > failures_before)); then
    echo "  console:"
    sed 's/^/    | /' "$dir/console.txt"
    if [[ -f $prog/PASTEL.LOG ]]; then
      echo "  log:"
      sed 's/^/    | /' "$prog/PASTEL.LOG"
    fi
  else
    echo "  ok"
  fi
}

case_number=0
for row in "${cases[@]}"; do
  IFS='#' read -r title setup options log_expect console_expect replaced untouched <<<"$row"
  failures_before=$failures
  run_case "$title" "$setup" "$options" "$log_expect" "$console_expect" "$replaced" "$untouched"
done

if ((failures)); then
  echo "FAILED: $failures checks"
  exit 1
fi
echo "passed: ${#cases[@]} fault cases"
