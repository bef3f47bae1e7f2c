# Shared helpers for the scripts that drive the built `pastel` binary in batch mode over real
# Pascal code (tests/scripts/realcode.sh, compile_check.sh, faults.sh, package.sh,
# scripts/bench_speed.sh).
# Source it; it defines functions and a few variables and runs nothing else.

FPCSRC=${FPCSRC:-/usr/share/fpcsrc/3.2.2}

# The default real-code corpus: folders of Debian's fpc-source, relative to FPCSRC. Free Vision,
# the IDE, graph, numlib and paszlib hold the code closest to Turbo Pascal; the compiler's own
# sources (compiler/, 20 MB in objfpc mode) can be added through REALCODE_DIRS.
REALCODE_DIRS_DEFAULT="packages/fv/src rtl/inc rtl/objpas packages/fcl-base/src packages/ide
  packages/graph/src packages/paszlib/src packages/numlib/src packages/hash/src rtl/unix rtl/linux
  packages/rtl-extra/src packages/rtl-objpas/src packages/fcl-xml/src packages/fcl-image/src
  packages/regexpr/src packages/fcl-passrc/src packages/fcl-json/src"

die() {
  echo "error: $*" >&2
  exit 2
}

# Sets BIN to the program directory of the build: $1, else $PASTEL_BIN_DIR.
resolve_bin_dir() {
  BIN=${1:-${PASTEL_BIN_DIR:-}}
  [[ -n $BIN ]] || die "give the bin dir as the first argument or in PASTEL_BIN_DIR"
  BIN=$(cd "$BIN" && pwd) || die "bin dir $BIN not found"
  local tool
  for tool in pastel pastelcheck pastelprefs; do
    [[ -x $BIN/$tool ]] || die "$BIN/$tool is missing (build the targets pastel pastelcheck pastelprefs)"
  done
}

jobs_default() {
  local n
  n=$(nproc 2>/dev/null || echo 2)
  echo "${PASTEL_JOBS:-$n}"
}

# make_progdir DIR [field=value ...]: a program directory holding a copy of pastel and a
# PASTEL.INI written from the defaults with the given fields changed. The program finds its side
# files next to its own binary, so every independent run gets its own copy.
make_progdir() {
  local dir=$1
  shift
  mkdir -p "$dir"
  cp "$BIN/pastel" "$dir/pastel"
  # The full-screen interface, which pastel starts in its place when there is no batch.
  if [[ -x $BIN/pastel-text ]]; then cp "$BIN/pastel-text" "$dir/pastel-text"; fi
  "$BIN/pastelprefs" "$dir/PASTEL.INI" "$@" >/dev/null
}

# backup_name NAME: the backup file name of NAME under the default backupext '~' (the second
# character of the extension replaced).
backup_name() {
  local name=$1 stem ext
  if [[ $name == *.* ]]; then
    stem=${name%.*}
    ext=${name##*.}
  else
    echo "$name"
    return
  fi
  if ((${#ext} == 0)); then
    echo "$name"
  else
    echo "$stem.~${ext:1}"
  fi
}

# parse_batch_log LOG: one line per file the log names: "name<TAB>status<TAB>report" where status
# is ok (a backup line and no abort), aborted (an abort report), unreadable (the load failed) or
# none (the log stops inside the file: the run died there).
parse_batch_log() {
  awk -v OFS='\t' '
    function emit() { n = split(cur, parts, "/"); print parts[n], st, rep; cur = "" }
    /^SourceFileName: / { if (cur != "") emit(); cur = substr($0, 17); st = "none"; rep = ""; next }
    cur != "" && /^Abort at line / { if (st != "unreadable") st = "aborted"; rep = (rep == "" ? $0 : rep " | " $0); next }
    cur != "" && /^Cannot open source file\./ { st = "unreadable"; next }
    cur != "" && (/ saved as / || / -- existing backup not replaced/) { if (st == "none") st = "ok"; next }
    /^\*\*\* MemAvail/ { if (cur != "") emit() }
    END { if (cur != "") emit() }
  ' "$1"
}

# batch_resume PROGDIR SRCDIR EXT DONEDIR RESULTS [TIMEOUT]
# Runs `pastel 'SRCDIR/*.EXT' /B /S /R` until every file of SRCDIR with that extension has been
# processed: a batch stops at the first file that aborts, so each file the log names (reformatted
# or not) is moved to DONEDIR with its backup, and the batch is started again on what is left.
# Appends "name<TAB>status<TAB>report" to RESULTS; status is ok, aborted, unreadable, hang (the
# run was stopped after TIMEOUT seconds inside that file) or crash (the program died there).
batch_resume() {
  local prog=$1 src=$2 ext=$3 done_dir=$4 results=$5 limit=${6:-600}
  local rc name status report left backup
  mkdir -p "$done_dir"
  while :; do
    left=$(find "$src" -maxdepth 1 -type f -name "*.$ext" | wc -l)
    ((left > 0)) || break
    rm -f "$prog/PASTEL.LOG"
    rc=0
    timeout -k 5 "$limit" "$prog/pastel" "$src/*.$ext" /B /S /R >"$prog/console.txt" 2>&1 || rc=$?
    local named=0
    if [[ -f $prog/PASTEL.LOG ]]; then
      while IFS=$'\t' read -r name status report; do
        named=$((named + 1))
        if [[ $status == none ]]; then
          if ((rc == 124 || rc == 137)); then status=hang; else status="crash"; fi
          report="exit status $rc: $(tail -n 3 "$prog/console.txt" | tr '\n' ' ')"
        fi
        printf '%s\t%s\t%s\n' "$name" "$status" "$report" >>"$results"
        [[ -e $src/$name ]] && mv "$src/$name" "$done_dir/"
        backup=$(backup_name "$name")
        [[ -e $src/$backup ]] && mv "$src/$backup" "$done_dir/"
      done < <(parse_batch_log "$prog/PASTEL.LOG")
    fi
    if ((named == 0)); then
      if ((left > 1)); then
        # The log names no file (the program died before it wrote one): run the files one at a
        # time to find out which one it was.
        local hold=$src.hold
        mkdir -p "$hold"
        find "$src" -maxdepth 1 -type f -name "*.$ext" -exec mv -t "$hold" {} +
        for name in $(find "$hold" -maxdepth 1 -type f -printf '%f\n' | LC_ALL=C sort); do
          mv "$hold/$name" "$src/"
          batch_resume "$prog" "$src" "$ext" "$done_dir" "$results" "$limit"
        done
        rmdir "$hold"
      else
        name=$(find "$src" -maxdepth 1 -type f -name "*.$ext" -printf '%f\n')
        report="no file processed, exit status $rc: $(tail -n 3 "$prog/console.txt" | tr '\n' ' ')"
        printf '%s\t%s\t%s\n' "$name" crash "$report" >>"$results"
        mv "$src/$name" "$done_dir/"
      fi
      break
    fi
  done
}

# batch_all PROGDIR SRCDIR DONEDIR RESULTS [TIMEOUT]: batch_resume for every extension present.
batch_all() {
  local prog=$1 src=$2 done_dir=$3 results=$4 limit=${5:-600} ext
  : >>"$results"
  for ext in $(find "$src" -maxdepth 1 -type f -name '*.*' -printf '%f\n' | sed 's/.*\.//' | sort -u); do
    batch_resume "$prog" "$src" "$ext" "$done_dir" "$results" "$limit"
  done
}

# gather_corpus OUTDIR MANIFEST [DIR ...]: copies every *.pas, *.pp and *.inc under the given
# folders of FPCSRC (default REALCODE_DIRS_DEFAULT) into OUTDIR under flat names
# (folder/sub/file.pas becomes folder-sub-file.pas: one directory, one search per extension) and
# writes "flatname<TAB>original path" to MANIFEST, sorted.
gather_corpus() {
  local out=$1 manifest=$2
  shift 2
  local dirs=("$@")
  ((${#dirs[@]})) || read -r -d "" -a dirs <<<"$REALCODE_DIRS_DEFAULT" || true
  [[ -d $FPCSRC ]] || die "$FPCSRC not found: install Debian's fpc-source (scripts/setup.sh)"
  mkdir -p "$out"
  : >"$manifest.unsorted"
  local d path rel flat
  for d in "${dirs[@]}"; do
    [[ -d $FPCSRC/$d ]] || die "$FPCSRC/$d not found"
    while IFS= read -r -d '' path; do
      rel=${path#"$FPCSRC"/}
      flat=${rel//\//-}
      cp "$path" "$out/$flat"
      printf '%s\t%s\n' "$flat" "$path" >>"$manifest.unsorted"
    done < <(find "$FPCSRC/$d" -type f \( -name '*.pas' -o -name '*.pp' -o -name '*.inc' \) -print0)
  done
  LC_ALL=C sort "$manifest.unsorted" >"$manifest"
  rm -f "$manifest.unsorted"
}

# to_dos FILE: CR LF line ends and a trailing Ctrl-Z, as DOS editors wrote Turbo Pascal sources.
to_dos() {
  sed -i -e 's/\r$//' -e 's/$/\r/' "$1"
  printf '\032' >>"$1"
}

# split_round_robin LISTFILE N: prints "index<TAB>item" spreading items over N groups.
split_round_robin() {
  awk -v n="$2" -v OFS='\t' '{ print (NR - 1) % n, $0 }' "$1"
}

# Sets FPC_UNITS to the folder of Free Pascal's installed units (rtl, fv, fcl-base, ...).
find_fpc_units() {
  command -v fpc >/dev/null || die "fpc not found: install Debian's fpc (scripts/setup.sh)"
  local ver cpu os dir
  ver=$(fpc -iV)
  cpu=$(fpc -iTP)
  os=$(fpc -iTO)
  for dir in ${FPC_UNITS:-} "/usr/lib/$(gcc -print-multiarch 2>/dev/null || echo "$cpu-$os-gnu")/fpc/$ver/units/$cpu-$os" \
    "/usr/lib/fpc/$ver/units/$cpu-$os" "/usr/local/lib/fpc/$ver/units/$cpu-$os"; do
    if [[ -d $dir/rtl ]]; then
      FPC_UNITS=$dir
      return 0
    fi
  done
  die "Free Pascal's units not found (set FPC_UNITS)"
}

# fpc_tp_compile SOURCE OUTDIR INCDIR: compiles one file alone in Turbo Pascal mode, keeping the
# assembler (.s) in OUTDIR; include files are looked up in INCDIR. Compiler messages go to
# OUTDIR/fpc.log. Returns the compiler's status.
fpc_tp_compile() {
  local src=$1 out=$2 inc=$3
  mkdir -p "$out"
  fpc -n -Mtp -Rintel -Sg -Aas -s -a -Fu"$FPC_UNITS/*" -Fi"$inc" -FE"$out" -FU"$out" "$src" \
    >"$out/fpc.log" 2>&1
}

# first_fpc_error LOG: the first error line of a compiler log.
first_fpc_error() {
  grep -m1 -E '(Error|Fatal):' "$1" || tail -n 1 "$1"
}

# unprivileged_work NAME: makes the scratch folder $work (removed on exit, reachable by everyone)
# and defines as_user and give_to_user. Permission bits stop no write for root, so as root the
# commands run as the user nobody (setpriv or runuser); as any other user they run as that user.
unprivileged_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  trap 'chmod -R u+rwX "$work" 2>/dev/null || true; rm -rf "$work"' EXIT
  chmod 755 "$work"
  nobody_uid=65534
  nobody_gid=65534
}

# as_user CMD...: runs CMD as the unprivileged user (root) or as ourselves (anyone else).
as_user() {
  if (($(id -u) != 0)); then
    "$@"
  elif command -v setpriv >/dev/null; then
    setpriv --reuid="$nobody_uid" --regid="$nobody_gid" --clear-groups -- "$@"
  else
    runuser -u "$(id -nu "$nobody_uid")" -- "$@"
  fi
}

# give_to_user PATH...: makes PATH belong to the user of as_user.
give_to_user() {
  if (($(id -u) == 0)); then chown -R "$nobody_uid:$nobody_gid" "$@"; fi
}
