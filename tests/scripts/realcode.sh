#!/usr/bin/env bash
# Reformats real Pascal code (Debian's fpc-source) in batch mode under several preference sets and
# checks that every file that did not abort still holds the same program (pastelcheck), that its
# backup holds the source byte for byte, and that CR LF sources stay CR LF and LF sources LF.
# A share of the files is turned into DOS text (CR LF and a trailing Ctrl-Z) first. Each output
# is reformatted once more and the files that change are listed with the kinds of their
# differences (scripts/second_run_causes.pl) and their first difference. Files that abort are
# listed with their reports; scripts/realcode_report.sh also says which of them Free Pascal
# compiles in its Turbo Pascal mode.
#
# usage: realcode.sh [--full] [--keep] [--before DIR|REVISION] [BIN_DIR]
#   BIN_DIR   the build's bin folder (default $PASTEL_BIN_DIR)
#   --full    print every list entry (by default each list is cut after $REALCODE_LIST_LIMIT)
#   --keep    keep the scratch folder and print its path
#   --before  an earlier build to compare with: its bin folder, or a git revision of this
#             repository, which is then built in the scratch folder. The first run is repeated
#             with it, and the files that format now and aborted with it (and the reverse) are
#             counted and listed, with the outputs that differ from its outputs; its outputs are
#             formatted once more by it, and the second-run changes of both are counted.
# environment: REALCODE_DIRS (folders under the fpc-source tree), REALCODE_SETS (names of the
#   preference sets to run), PASTEL_JOBS (parallel batches, default: the number of cores).
#
# Every file is also formatted in parts (pastelfmt --parts, cut at every routine heading) and
# must give the text, report and exit status of one engine.
#
# Each source that ends in its final "end." is also formatted with text appended after that end
# (prose, a second program): the output must be its first output with that text after it as it
# stands.
#
# The modern command line (pastel --check) runs over the corpus too, with --strict (a file the
# engine cannot read to its end is refused, as the batch refuses it) and without (what cannot be
# read is copied unchanged and noted): the files refused each way are counted and those still
# refused without --strict listed, with the stretches copied, the files unstable after five
# passes and the meaning failures of each.
#
# Fails on a meaning failure (the modern command line's too), a line-end mismatch, a backup that
# differs from its source, a run that crashed or hung, a difference when formatted in parts, or
# text after the end not kept. Aborts, unstable files and second-run changes are reported, not
# failures.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR/../../scripts source=pastel_batch_lib.bash
source "$here/../../scripts/pastel_batch_lib.bash"

full=0
keep=0
before=
bin_arg=
while (($#)); do
  case $1 in
    --full) full=1 ;;
    --keep) keep=1 ;;
    --before) (($# > 1)) || die "--before needs a bin folder or a revision"; before=$2; shift ;;
    --before=*) before=${1#--before=} ;;
    -*) die "unknown option $1" ;;
    *) bin_arg=$1 ;;
  esac
  shift
done
resolve_bin_dir "$bin_arg"
[[ -x $BIN/pastelfmt ]] || die "$BIN/pastelfmt is missing (build the target pastelfmt)"
limit=${REALCODE_LIST_LIMIT:-25}
((full)) && limit=1000000
jobs=$(jobs_default)

# name|preference fields (over the defaults)
preference_sets=(
  "defaults|"
  "narrow|rightm=60 Minll=20 wrappunct=0 blankafterwrap=1 skipinterface=0"
  "blank-pad-case|keepblank=1 skipinterface=0 padfunc=1 identcase=Cap reservedcase=Upper"
  "left-margin|leftm=4 skipinterface=0"
  "rows-spaces|thennlbefore=0 elsenlbefore=0 elseindent=0 beginend.blockindent=0 loops.blocknlafter=0 sparith=0 spcompare=0 upcasegoto=0 reservedirectives=0 skipinterface=0 identcase=Upper reservedcase=Cap"
)

work=$(mktemp -d "${TMPDIR:-/tmp}/pastel-realcode.XXXXXX")
if ((keep)); then
  echo "scratch folder: $work"
else
  trap 'rm -rf "$work"' EXIT
fi

# build_revision REVISION DIR: builds pastel and pastelprefs of that revision of this repository
# in DIR and prints the bin folder.
build_revision() {
  local revision=$1 dir=$2 repo
  repo=$(cd "$here/../.." && pwd)
  git -C "$repo" rev-parse --verify --quiet "$revision^{commit}" >/dev/null || die "no revision $revision in $repo"
  mkdir -p "$dir/src"
  git -C "$repo" archive "$revision" | tar -x -C "$dir/src"
  { cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DPASTEL_BENCHMARKS=OFF &&
    cmake --build "$dir/build" -j"$jobs" --target pastel pastelprefs; } >"$dir/build.log" 2>&1 ||
    die "building $revision failed: $(tail -n 5 "$dir/build.log")"
  echo "$dir/build/bin"
}

before_bin=
if [[ -n $before ]]; then
  if [[ -d $before ]]; then
    before_bin=$(cd "$before" && pwd)
  else
    echo "building $before for the comparison"
    before_bin=$(build_revision "$before" "$work/before")
  fi
  for tool in pastel pastelprefs; do
    [[ -x $before_bin/$tool ]] || die "$before_bin/$tool is missing"
  done
fi

# The corpus: real files, every third one turned into DOS text.
read -r -d "" -a dirs <<<"${REALCODE_DIRS:-$REALCODE_DIRS_DEFAULT}" || true
gather_corpus "$work/corpus" "$work/manifest" "${dirs[@]}"
cut -f1 "$work/manifest" >"$work/names"
awk 'NR % 3 == 0' "$work/names" >"$work/dos.names"
while read -r name; do to_dos "$work/corpus/$name"; done <"$work/dos.names"
total=$(wc -l <"$work/names")
echo "corpus: $total files from ${dirs[*]} ($(wc -l <"$work/dos.names") as DOS text), $jobs parallel batches"

# original path of a flat name, relative to the fpc-source tree
original_of() { awk -F'\t' -v n="$1" -v root="$FPCSRC/" '$1 == n { sub(root, "", $2); print $2; exit }' "$work/manifest"; }

# print_list TITLE FILE: one entry per line, cut after $limit entries
print_list() {
  local title=$1 file=$2 n
  n=$(wc -l <"$file")
  ((n > 0)) || return 0
  echo "  $title ($n):"
  head -n "$limit" "$file" | sed 's/^/    /'
  if ((n > limit)); then echo "    ... $((n - limit)) more (scripts/realcode_report.sh shows all)"; fi
}

# run_pass SETDIR PASS NAMESFILE FROMDIR FIELDS...: copies the named files from FROMDIR into
# $jobs source folders, runs the batches in parallel and gathers outputs, backups and results
# in SETDIR/outPASS and SETDIR/PASS.results.
run_pass() {
  local sd=$1 pass=$2 names=$3 from=$4
  shift 4
  local k pids=() name
  for ((k = 0; k < jobs; k++)); do
    rm -rf "$sd/prog$k" "$sd/$pass.src$k" "$sd/$pass.done$k"
    make_progdir "$sd/prog$k" "$@"
    mkdir -p "$sd/$pass.src$k" "$sd/$pass.done$k"
  done
  while IFS=$'\t' read -r k name; do
    cp "$from/$name" "$sd/$pass.src$k/"
  done < <(split_round_robin "$names" "$jobs")
  for ((k = 0; k < jobs; k++)); do
    batch_all "$sd/prog$k" "$sd/$pass.src$k" "$sd/$pass.done$k" "$sd/$pass.results$k" &
    pids+=($!)
  done
  for k in "${!pids[@]}"; do wait "${pids[$k]}"; done
  mkdir -p "$sd/out$pass"
  : >"$sd/$pass.results"
  for ((k = 0; k < jobs; k++)); do
    find "$sd/$pass.done$k" -maxdepth 1 -type f -exec mv -t "$sd/out$pass" {} +
    cat "$sd/$pass.results$k" >>"$sd/$pass.results"
  done
}

# meaning_check PAIRS REPORT: pastelcheck over "original<TAB>formatted" lines; prints the number
# of pairs that differ and leaves the tool's messages in REPORT.
meaning_check() {
  local pairs=$1 report=$2 rc=0
  if [[ ! -s $pairs ]]; then
    : >"$report"
    echo 0
    return
  fi
  "$BIN/pastelcheck" --pairs "$pairs" >"$report" 2>&1 || rc=$?
  ((rc <= 1)) || die "pastelcheck --pairs failed (status $rc): $(tail -n 3 "$report")"
  local differ
  differ=$(sed -n 's/^[0-9][0-9]* pairs, \([0-9][0-9]*\) differ.*/\1/p' "$report" | tail -n 1)
  [[ -n $differ ]] || die "no summary line from pastelcheck: $(tail -n 3 "$report")"
  echo "$differ"
}

# file_checks TRIPLES: for each "original<TAB>formatted<TAB>backup":
# - a source whose first line ends in CR LF must give an output whose every line ends in CR LF,
#   and any other source an output without CR LF ("line-end" lines);
# - the backup holds the source byte for byte ("backup" lines).
file_checks() {
  perl -e '
    sub slurp { my ($p) = @_; open(my $f, "<:raw", $p) or return undef; local $/; my $t = <$f>; return defined $t ? $t : ""; }
    while (my $row = <STDIN>) {
      chomp $row;
      my ($orig, $out, $backup) = split /\t/, $row;
      my $o = slurp($orig);
      my $crlf = ($o =~ /^[^\n]*?\r\n/) ? 1 : 0;
      my $t = slurp($out);
      my $lf = ($t =~ tr/\n//);
      my $crlfs = () = $t =~ /\r\n/g;
      if ($crlf && $crlfs != $lf) { print "line-end\t$out: CR LF source, but ", $lf - $crlfs, " of $lf output lines end in LF alone\n"; }
      if (!$crlf && $crlfs) { print "line-end\t$out: LF source, but $crlfs output lines end in CR LF\n"; }
      my $b = slurp($backup);
      if (!defined $b) { print "backup\t$backup: missing\n"; }
      elsif ($b ne $o) { print "backup\t$backup: differs from its source\n"; }
    }' <"$1"
}

# parts_check PROGDIR: the names of the corpus files whose output, report or exit status differ
# when pastelfmt formats them in parts (cut at every routine heading) under PROGDIR's preferences.
parts_check() {
  local scratch=$work/parts.$$
  mkdir -p "$scratch"
  # shellcheck disable=SC2016
  xargs -P "$jobs" -I{} sh -c '
    "$0/pastelfmt" "$1" <"$2/$4" >"$3/$4.one" 2>&1; echo "exit $?" >>"$3/$4.one"
    "$0/pastelfmt" --parts 8 "$1" <"$2/$4" >"$3/$4.parts" 2>&1; echo "exit $?" >>"$3/$4.parts"
    cmp -s "$3/$4.one" "$3/$4.parts" || echo "$4"
    rm -f "$3/$4.one" "$3/$4.parts"' "$BIN" "$1/PASTEL.INI" "$work/corpus" "$scratch" {} <"$work/names"
  rm -rf "$scratch"
}

# make_tails NAMES FROMDIR OUTDIR SRCDIR EXPDIR: for each named source that ends in "end." and at
# most one line end, and whose output ends in an "end." line, writes into SRCDIR the source with
# text after its end (a blank line, prose the scanner would refuse, a second program without a
# last line end; before the Ctrl-Z of a DOS file) and into EXPDIR the output it must give: the
# first output followed by that text as it stands and the output's line end. Prints the names,
# each with the number of source lines before the appended text.
make_tails() {
  perl -e '
    my ($from, $out, $src, $exp) = @ARGV[0 .. 3];
    sub slurp { my ($p) = @_; open(my $f, "<:raw", $p) or die "$p: $!"; local $/; my $t = <$f>; return defined $t ? $t : ""; }
    sub spew { my ($p, $t) = @_; open(my $f, ">:raw", $p) or die "$p: $!"; print $f $t; close $f; }
    my @tail = ("", "Notes: 100% \"done\" -- it'"'"'s not {closed", "program Next; begin writeln(1) end.");
    while (my $name = <STDIN>) {
      chomp $name;
      my $s = slurp("$from/$name");
      my $z = index($s, "\x1a");
      my $dos = $z >= 0 ? substr($s, $z) : "";
      $s = substr($s, 0, $z) if $z >= 0;
      next unless $s =~ /end\.(\r?\n)?\z/i;
      my $le = ($s =~ /\r\n/) ? "\r\n" : "\n";
      my $o = slurp("$out/$name");
      next unless $o =~ /(^|\n) *end\.(\r?\n)\z/i;
      my $ole = $2;
      $s .= $le unless $s =~ /\n\z/;
      spew("$src/$name", $s . join($le, @tail) . $dos);
      spew("$exp/$name", $o . join($le, @tail) . $ole);
      print "$name\t", ($s =~ tr/\n//), "\n";
    }' "$@"
}

# run_pass_before SETDIR PASS NAMESFILE FROMDIR FIELDS...: run_pass with the earlier build.
run_pass_before() {
  local BIN=$before_bin
  run_pass "$@"
}

# compare_with_before SETDIR FIELDS...: the first run repeated with the earlier build, and a
# second run of its outputs; writes the lists SETDIR/nowformat.txt (with the earlier report),
# nowabort.txt (with today's report) and differ.txt (the files both format, with different
# outputs), and prints the summary with the second-run changes of both builds.
compare_with_before() {
  local sd=$1 name
  shift
  awk -F'\t' '$2 == "ok" { print $1 }' "$sd/before.results" | LC_ALL=C sort >"$sd/okbefore"
  : >"$sd/nowformat.txt"
  : >"$sd/nowabort.txt"
  : >"$sd/differ.txt"
  while read -r name; do
    echo "$(original_of "$name"): $(awk -F'\t' -v n="$name" '$1 == n { print $3; exit }' "$sd/before.results")"
  done < <(LC_ALL=C comm -13 "$sd/okbefore" "$sd/ok1") >"$sd/nowformat.txt"
  while read -r name; do
    echo "$(original_of "$name"): $(awk -F'\t' -v n="$name" '$1 == n { print $3; exit }' "$sd/1.results")"
  done < <(LC_ALL=C comm -23 "$sd/okbefore" "$sd/ok1") >"$sd/nowabort.txt"
  while read -r name; do
    cmp -s "$sd/outbefore/$name" "$sd/out1/$name" || original_of "$name"
  done < <(LC_ALL=C comm -12 "$sd/okbefore" "$sd/ok1") >"$sd/differ.txt"
  # Second-run changes of both builds over the files both format.
  LC_ALL=C comm -12 "$sd/okbefore" "$sd/ok1" >"$sd/okboth"
  run_pass_before "$sd" before2 "$sd/okboth" "$sd/outbefore" "$@"
  local changed_before=0 changed_now=0
  while IFS=$'\t' read -r name status _; do
    [[ $status == ok ]] || continue
    cmp -s "$sd/outbefore/$name" "$sd/outbefore2/$name" || changed_before=$((changed_before + 1))
    cmp -s "$sd/out1/$name" "$sd/out2/$name" || changed_now=$((changed_now + 1))
  done <"$sd/before2.results"
  echo "  against the earlier build: aborted before $(($(wc -l <"$sd/before.results") - $(wc -l <"$sd/okbefore")))," \
    "now $aborted; $(wc -l <"$sd/nowformat.txt") files format now that aborted before," \
    "$(wc -l <"$sd/nowabort.txt") abort now that formatted before," \
    "$(wc -l <"$sd/differ.txt") of the files both format have other outputs;" \
    "of the $(wc -l <"$sd/okboth") files both format, $changed_before changed on a second run with it, $changed_now now"
  print_list "format now, aborted before (the earlier report)" "$sd/nowformat.txt"
  print_list "abort now, formatted before" "$sd/nowabort.txt"
  print_list "outputs that differ from the earlier build's" "$sd/differ.txt"
}

# modern_check SETDIR: pastel --check over the corpus with SETDIR's preferences, with --strict
# and without; leaves the messages in SETDIR/modern.strict and SETDIR/modern.tolerant, the files
# still refused without --strict in SETDIR/modern.aborted.txt and its meaning failures in
# SETDIR/modern.meaning.txt, and prints the summary.
modern_check() {
  local sd=$1 mode rc
  local -A refused unstable meaning
  for mode in strict tolerant; do
    local flags=(--check --ini "$sd/prog0/PASTEL.INI" --ext pas,pp,inc --jobs "$jobs")
    [[ $mode == strict ]] && flags+=(--strict)
    rc=0
    "$BIN/pastel" "${flags[@]}" "$work/corpus" >/dev/null 2>"$sd/modern.$mode" || rc=$?
    ((rc <= 2)) || echo "pastel --check ($mode) ended with status $rc" >>"$sd/broken.txt"
    refused[$mode]=$(grep -v ': note: lines ' "$sd/modern.$mode" | grep -c ': Abort at line ' || true)
    unstable[$mode]=$(grep -c ': unstable after ' "$sd/modern.$mode" || true)
    meaning[$mode]=$(grep -c ' -- not replaced: ' "$sd/modern.$mode" || true)
  done
  grep -v ': note: lines ' "$sd/modern.tolerant" | grep -e ': Abort at line ' -e ': unstable after ' |
    while IFS= read -r line; do
      name=${line#"$work/corpus/"}
      name=${name%%:*}
      echo "$(original_of "$name"):${line#*"$name":}"
    done >"$sd/modern.aborted.txt"
  grep ' -- not replaced: ' "$sd/modern.strict" "$sd/modern.tolerant" >"$sd/modern.meaning.txt" || true
  local notes files
  notes=$(grep -c ': note: lines ' "$sd/modern.tolerant" || true)
  files=$(grep ': note: lines ' "$sd/modern.tolerant" | sed 's/:[0-9]*: note: .*//' | sort -u | wc -l)
  echo "  modern command line: refused with --strict ${refused[strict]}, without ${refused[tolerant]};" \
    "without --strict $notes stretches copied unchanged in $files files," \
    "unstable ${unstable[tolerant]} (with --strict ${unstable[strict]})," \
    "meaning failures ${meaning[tolerant]} (with --strict ${meaning[strict]})"
}

# first_difference A B: the first lines where two files differ, CRs shown as \r.
first_difference() {
  diff "$1" "$2" | head -n 6 | sed -e 's/\r/\\r/g' -e 's/^/    /' || true
}

failed=0
for entry in "${preference_sets[@]}"; do
  set_name=${entry%%|*}
  read -r -a fields <<<"${entry#*|}"
  if [[ -n ${REALCODE_SETS:-} && " $REALCODE_SETS " != *" $set_name "* ]]; then continue; fi
  sd=$work/$set_name
  mkdir -p "$sd"
  started=$SECONDS

  # First run over the corpus.
  run_pass "$sd" 1 "$work/names" "$work/corpus" "${fields[@]}"
  awk -F'\t' '$2 == "ok" { print $1 }' "$sd/1.results" | LC_ALL=C sort >"$sd/ok1"
  : >"$sd/aborted.txt"
  : >"$sd/broken.txt"
  while IFS=$'\t' read -r name status report; do
    case $status in
      ok) ;;
      aborted | unreadable) echo "$(original_of "$name"): $report" >>"$sd/aborted.txt" ;;
      *) echo "$(original_of "$name"): $status: $report" >>"$sd/broken.txt" ;;
    esac
  done <"$sd/1.results"
  aborted=$(wc -l <"$sd/aborted.txt")
  processed=$(wc -l <"$sd/1.results")
  if ((processed != total)); then
    echo "$processed of $total files reported by the batch log" >>"$sd/broken.txt"
  fi

  # Outputs mean what the sources meant; line ends kept; backups hold the sources.
  : >"$sd/pairs1"
  : >"$sd/triples1"
  while read -r name; do
    printf '%s\t%s\n' "$work/corpus/$name" "$sd/out1/$name" >>"$sd/pairs1"
    printf '%s\t%s\t%s\n' "$work/corpus/$name" "$sd/out1/$name" "$sd/out1/$(backup_name "$name")" >>"$sd/triples1"
  done <"$sd/ok1"
  meaning1=$(meaning_check "$sd/pairs1" "$sd/meaning1.txt")
  file_checks "$sd/triples1" >"$sd/filechecks.txt"
  sed -n 's/^line-end\t//p' "$sd/filechecks.txt" >"$sd/lineends.txt"
  parts_check "$sd/prog0" | while read -r name; do original_of "$name"; done >"$sd/parts.txt"
  sed -n 's/^backup\t//p' "$sd/filechecks.txt" >"$sd/backup.txt"

  # Text after the final end: the sources that end in it, with text appended after it, give
  # their first outputs with that text after them as it stands. Where the formatter finds that
  # end inside a routine or a nested block (conditional compilation can leave its nesting
  # uneven), it is not the module's end, and the appended text is scanned and refused: such
  # files are counted apart, and a file refused before the appended text is a failure.
  mkdir -p "$sd/tailsrc" "$sd/tailexp"
  make_tails "$work/corpus" "$sd/out1" "$sd/tailsrc" "$sd/tailexp" <"$sd/ok1" >"$sd/tail.lines"
  cut -f1 "$sd/tail.lines" >"$sd/tail.names"
  run_pass "$sd" tail "$sd/tail.names" "$sd/tailsrc" "${fields[@]}"
  : >"$sd/tails.txt"
  : >"$sd/tails.nested"
  while IFS=$'\t' read -r name status report; do
    before=$(awk -F'\t' -v n="$name" '$1 == n { print $2; exit }' "$sd/tail.lines")
    at=$(sed -n 's/^Abort at line \([0-9]*\)\..*/\1/p' <<<"$report")
    if [[ $status == ok ]] && cmp -s "$sd/tailexp/$name" "$sd/outtail/$name"; then
      continue
    elif [[ $status == aborted && -n $at ]] && ((at > before)); then
      echo "$(original_of "$name")" >>"$sd/tails.nested"
    else
      echo "$(original_of "$name"): $status $report" >>"$sd/tails.txt"
    fi
  done <"$sd/tail.results"

  # Second run over the outputs.
  run_pass "$sd" 2 "$sd/ok1" "$sd/out1" "${fields[@]}"
  : >"$sd/changed.txt"
  : >"$sd/pairs2"
  : >"$sd/aborted2.txt"
  changed=0
  while IFS=$'\t' read -r name status report; do
    case $status in
      ok)
        if ! cmp -s "$sd/out1/$name" "$sd/out2/$name"; then
          changed=$((changed + 1))
          printf '%s\t%s\t%s\n' "$sd/out1/$name" "$sd/out2/$name" "$name" >>"$sd/pairs2"
        fi
        ;;
      aborted | unreadable) echo "$(original_of "$name"): $report" >>"$sd/aborted2.txt" ;;
      *) echo "$(original_of "$name") (second run): $status: $report" >>"$sd/broken.txt" ;;
    esac
  done <"$sd/2.results"
  cut -f1,2 "$sd/pairs2" >"$sd/pairs2.check"
  meaning2=$(meaning_check "$sd/pairs2.check" "$sd/meaning2.txt")
  # Each changed file with the kinds of its differences and its first difference.
  perl "$here/../../scripts/second_run_causes.pl" <"$sd/pairs2" >"$sd/causes.txt"
  while IFS=$'\t' read -r name kinds; do
    [[ $name == total ]] && continue
    echo "$(original_of "$name"): $kinds"
    first_difference "$sd/out1/$name" "$sd/out2/$name"
  done <"$sd/causes.txt" >"$sd/changed.txt"

  modern_summary=$(modern_check "$sd")
  echo "set $set_name (${fields[*]:-defaults}):" \
    "files $total, aborted $aborted, meaning failures $meaning1, second-run changes $changed" \
    "($(wc -l <"$sd/aborted2.txt") outputs abort on the second run, second-run meaning failures $meaning2," \
    "line-end mismatches $(wc -l <"$sd/lineends.txt"), backup mismatches $(wc -l <"$sd/backup.txt")," \
    "crashes/hangs $(wc -l <"$sd/broken.txt"), differences when formatted in parts $(wc -l <"$sd/parts.txt")," \
    "text after the end not kept $(wc -l <"$sd/tails.txt") of $(wc -l <"$sd/tail.names")" \
    "($(wc -l <"$sd/tails.nested") ends not the module's);" \
    "$((SECONDS - started)) s)"
  echo "$modern_summary"
  grep -v '^[0-9][0-9]* pairs, ' "$sd/meaning1.txt" >"$sd/meaning1.list" || true
  grep -v '^[0-9][0-9]* pairs, ' "$sd/meaning2.txt" >"$sd/meaning2.list" || true
  print_list "meaning failures" "$sd/meaning1.list"
  print_list "second-run meaning failures" "$sd/meaning2.list"
  print_list "line-end mismatches" "$sd/lineends.txt"
  print_list "backup mismatches" "$sd/backup.txt"
  print_list "crashes and hangs" "$sd/broken.txt"
  print_list "differences when formatted in parts" "$sd/parts.txt"
  print_list "text after the end not kept" "$sd/tails.txt"
  print_list "aborted" "$sd/aborted.txt"
  print_list "refused or unstable on the modern command line without --strict" "$sd/modern.aborted.txt"
  print_list "meaning failures on the modern command line" "$sd/modern.meaning.txt"
  if [[ -n $before_bin ]]; then
    run_pass_before "$sd" before "$work/names" "$work/corpus" "${fields[@]}"
    compare_with_before "$sd" "${fields[@]}"
  fi
  print_list "outputs that abort on the second run" "$sd/aborted2.txt"
  if ((changed > 0)); then
    echo "  second-run changes ($changed), files per kind of difference: $(sed -n 's/^total\t//p' "$sd/causes.txt")"
    awk -v max="$limit" '/^[^ ]/ { n++ } n <= max' "$sd/changed.txt" | sed 's/^/    /'
    if ((changed > limit)); then echo "    ... $((changed - limit)) more (scripts/realcode_report.sh shows all)"; fi
  fi

  if ((meaning1 > 0 || meaning2 > 0)) || [[ -s $sd/lineends.txt || -s $sd/backup.txt || -s $sd/broken.txt || -s $sd/parts.txt || -s $sd/tails.txt || -s $sd/modern.meaning.txt ]]; then
    failed=1
  fi
done

if ((failed)); then
  echo "FAILED: meaning failures (the modern command line's too), line-end or backup mismatches, crashes or hangs, differences in parts, or text after the end not kept (see above)"
  exit 1
fi
echo "passed"
