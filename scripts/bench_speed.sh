#!/usr/bin/env bash
# Speed of `pastel` in batch mode next to Free Pascal's own formatter `ptop`, measured side by side
# with hyperfine on the same real code (Debian's fpc-source):
#   - one large source (about 5 MB): the implementation bodies of the Free Vision units joined
#     into one unit, kept only where pastel formats the whole without an abort;
#   - a directory of many real files: every file of the real-code corpus that pastel formats
#     without an abort (the same files for both programs);
#   - the same large source with both programs held to one core (taskset), where the ratio shows
#     what the whole run costs beside the formatting, and the whole run's MB/s on that core;
#   - a mixed tree as DOS-era code comes: the Free Vision sources with LF line ends next to CR LF
#     copies of them with and without a Ctrl-Z and a final line end.
# pastel runs as `pastel 'DIR/*.pas' /B /S /R` (backups and replacement included), ptop as
# `ptop IN OUT`, once per file in a shell loop for the directories. The inputs are restored (and
# synced) before every run. The two programs are measured side by side in several rounds, one
# after the other, so that a busy moment of a shared machine weighs on both alike. Prints
# hyperfine's tables, each round's ratio of median times (ptop / pastel), the ratio of the
# medians over all rounds and, when GNU time is there, the peak memory of each pastel batch next
# to the size of its largest file.
#
# usage: scripts/bench_speed.sh [--runs N] [--rounds R] [--size MB] [BIN_DIR]
#        (default: 10 runs per round, 3 rounds, 5 MB, $PASTEL_BIN_DIR)
# BENCH_KEEP=1 keeps the scratch folder (corpus, hyperfine JSON exports) and prints its path.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=pastel_batch_lib.bash
source "$here/pastel_batch_lib.bash"

runs=10
rounds=3
size_mb=5
bin_arg=
while (($#)); do
  case $1 in
    --runs) runs=$2; shift ;;
    --rounds) rounds=$2; shift ;;
    --size) size_mb=$2; shift ;;
    -*) die "unknown option $1" ;;
    *) bin_arg=$1 ;;
  esac
  shift
done
resolve_bin_dir "$bin_arg"
command -v hyperfine >/dev/null || die "hyperfine not found (apt-get install hyperfine)"
command -v ptop >/dev/null || die "ptop not found (apt-get install fp-utils)"
command -v taskset >/dev/null || die "taskset not found (apt-get install util-linux)"
# The first core this process may use, for the one-core case.
one_core=$(taskset -cp $$ | sed 's/.*: *//; s/[-,].*//')

work=$(mktemp -d "${TMPDIR:-/tmp}/pastel-bench.XXXXXX")
if [[ -n ${BENCH_KEEP:-} ]]; then echo "scratch folder: $work"; else trap 'rm -rf "$work"' EXIT; fi
prog=$work/prog
make_progdir "$prog"

# formats_cleanly FILE: true when pastel formats FILE without an abort and ptop accepts it too.
formats_cleanly() {
  local dir=$work/check
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$1" "$dir/check.pas"
  "$prog/pastel" "$dir/*.pas" /B /S /R >/dev/null 2>&1 || return 1
  [[ -f $dir/check.~as ]] && ! grep -q '^Abort at line' "$prog/PASTEL.LOG" && ptop "$1" "$dir/ptop.out" >/dev/null 2>&1
}

# --- The large source ----------------------------------------------------------------------
[[ -d $FPCSRC/packages/fv/src ]] || die "$FPCSRC not found: install Debian's fpc-source"
mkdir -p "$work/bodies" "$work/large"
for f in "$FPCSRC"/packages/fv/src/*.pas; do
  # The lines between IMPLEMENTATION and the final END. of the unit, without its uses clause
  # (the bodies are joined one after another, and a uses clause stands only at the start).
  awk '{ line[NR] = $0; l = tolower($0) }
       l ~ /^[ \t]*implementation[ \t]*(\{.*\})?[ \t]*$/ && !s { s = NR }
       l ~ /^[ \t]*end\.[ \t]*(\{.*\})?[ \t]*$/ { e = NR }
       s && !u && l ~ /^[ \t]*uses([ \t]|$)/ { u = NR }
       u && !ue && NR >= u && index(l, ";") { ue = NR }
       END {
         if (s && e > s + 1)
           for (i = s + 1; i < e; i++) if (!(u > s && i >= u && i <= ue)) print line[i]
       }' "$f" >"$work/bodies/$(basename "$f")"
done
header=$'unit Big;\ninterface\nimplementation\n'
: >"$work/accepted"
for body in "$work"/bodies/*.pas; do
  [[ -s $body ]] || continue
  # Twice, so that a body ending in an initialization part (nothing may follow it) is left out.
  { printf '%s' "$header"; cat "$work/accepted" "$body" "$body"; echo 'end.'; } >"$work/try.pas"
  if formats_cleanly "$work/try.pas"; then cat "$body" >>"$work/accepted"; fi
done
[[ -s $work/accepted ]] || die "no Free Vision body formats cleanly"
body_bytes=$(stat -c %s "$work/accepted")
copies=$(((size_mb * 1024 * 1024 + body_bytes - 1) / body_bytes))
{
  printf '%s' "$header"
  for ((i = 0; i < copies; i++)); do cat "$work/accepted"; done
  echo 'end.'
} >"$work/large.pristine.pas"
formats_cleanly "$work/large.pristine.pas" || die "the joined large source does not format cleanly"
large_bytes=$(stat -c %s "$work/large.pristine.pas")

# --- The directory of many files -------------------------------------------------------------
gather_corpus "$work/corpus" "$work/manifest"
mkdir -p "$work/trial"
while IFS=$'\t' read -r flat _; do cp "$work/corpus/$flat" "$work/trial/${flat//./_}.pas"; done <"$work/manifest"
batch_all "$prog" "$work/trial" "$work/trial.done" "$work/trial.results"
mkdir -p "$work/many.pristine"
while IFS=$'\t' read -r name status _; do
  # The backup holds the original text; files that ptop refuses are left out as well.
  original=$work/trial.done/${name%.pas}.~as
  if [[ $status == ok ]] && ptop "$original" "$work/ptop.out" >/dev/null 2>&1; then
    cp "$original" "$work/many.pristine/$name"
  fi
done <"$work/trial.results"
many_files=$(find "$work/many.pristine" -type f | wc -l)
many_bytes=$(cat "$work/many.pristine"/* | wc -c)
largest_many=$(find "$work/many.pristine" -type f -printf '%s\n' | sort -n | tail -n 1)

# --- The mixed tree of DOS-era and modern files ----------------------------------------------
# Every source of Free Vision as it stands (LF line ends) and in four CR LF copies, as DOS
# editors left them: with a final line end, with one and a Ctrl-Z after it, without a final line
# end, and without one but with a Ctrl-Z. Kept only where both programs take the file.
mkdir -p "$work/mixed.pristine"
while IFS= read -r -d '' path; do
  stem=$(basename "$path")
  stem=${stem//./_}
  dir=$work/mixed.pristine
  cp "$path" "$dir/${stem}_lf.pas"
  sed -e 's/\r$//' -e 's/$/\r/' "$path" >"$dir/${stem}_crlf.pas"
  { cat "$dir/${stem}_crlf.pas"; printf '\032'; } >"$dir/${stem}_crlf_ctrlz.pas"
  head -c -2 "$dir/${stem}_crlf.pas" >"$dir/${stem}_crlf_open.pas"
  { cat "$dir/${stem}_crlf_open.pas"; printf '\032'; } >"$dir/${stem}_crlf_open_ctrlz.pas"
done < <(find "$FPCSRC/packages/fv" -type f \( -name '*.pas' -o -name '*.pp' -o -name '*.inc' \) -print0)
for f in "$work/mixed.pristine"/*.pas; do formats_cleanly "$f" || rm -f "$f"; done
mixed_files=$(find "$work/mixed.pristine" -type f | wc -l)
((mixed_files > 0)) || die "no Free Vision source formats cleanly"
mixed_dos=$(find "$work/mixed.pristine" -type f -name '*_crlf*' | wc -l)
mixed_bytes=$(cat "$work/mixed.pristine"/* | wc -c)

for name in many mixed; do
  cat >"$work/ptop_$name.sh" <<EOF
for f in "$work/$name"/*.pas; do ptop "\$f" "$work/$name.ptop/\${f##*/}" >/dev/null; done
EOF
done

echo "large source: $large_bytes bytes; directory: $many_files files, $many_bytes bytes;" \
  "mixed tree: $mixed_files files ($mixed_dos CR LF), $mixed_bytes bytes"
echo

bench() { # bench NAME JSON PREPARE PASTELCMD PTOPCMD
  hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$2" --prepare "$3" \
    -n "pastel $1" "$4" -n "ptop $1" "$5"
}
# The inputs are restored before every run and synced to disk, so that no run shares the disk
# with the write-back of the copy made for it.
for ((round = 1; round <= rounds; round++)); do
  echo "--- round $round of $rounds"
  bench "large" "$work/large.$round.json" "cp '$work/large.pristine.pas' '$work/large/big.pas'; rm -f '$work/large/big.~as'; sync" \
    "'$prog/pastel' '$work/large/*.pas' /B /S /R" "ptop '$work/large/big.pas' '$work/large.ptop.out'"
  # The same source with both programs held to one core: the cost of the whole run, not the
  # number of cores, sets this ratio.
  bench "large1" "$work/large1.$round.json" "cp '$work/large.pristine.pas' '$work/large/big.pas'; rm -f '$work/large/big.~as'; sync" \
    "taskset -c $one_core '$prog/pastel' '$work/large/*.pas' /B /S /R" "taskset -c $one_core ptop '$work/large/big.pas' '$work/large.ptop.out'"
  bench "many" "$work/many.$round.json" "rm -rf '$work/many' '$work/many.ptop'; cp -r '$work/many.pristine' '$work/many'; mkdir '$work/many.ptop'; sync" \
    "'$prog/pastel' '$work/many/*.pas' /B /S /R" "bash '$work/ptop_many.sh'"
  bench "mixed" "$work/mixed.$round.json" "rm -rf '$work/mixed' '$work/mixed.ptop'; cp -r '$work/mixed.pristine' '$work/mixed'; mkdir '$work/mixed.ptop'; sync" \
    "'$prog/pastel' '$work/mixed/*.pas' /B /S /R" "bash '$work/ptop_mixed.sh'"
done

# median_of JSON N: the median time of the Nth command (1-based) of a hyperfine JSON export.
median_of() { grep -o '"median": *[0-9.e+-]*' "$1" | sed -n "$2p" | sed 's/.*: *//'; }
# middle: the median of the numbers on standard input.
middle() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo
for name in large large1 many mixed; do
  : >"$work/$name.medians-pastel" && : >"$work/$name.medians-ptop"
  for ((round = 1; round <= rounds; round++)); do
    p=$(median_of "$work/$name.$round.json" 1)
    t=$(median_of "$work/$name.$round.json" 2)
    echo "$p" >>"$work/$name.medians-pastel" && echo "$t" >>"$work/$name.medians-ptop"
    awk -v n="$name" -v r="$round" -v p="$p" -v t="$t" \
      'BEGIN { printf "%-6s round %d: pastel %.4f s, ptop %.4f s (medians): %.1f times as fast\n", n, r, p, t, t / p }'
  done
  p=$(middle <"$work/$name.medians-pastel")
  t=$(middle <"$work/$name.medians-ptop")
  awk -v n="$name" -v p="$p" -v t="$t" \
    'BEGIN { printf "%-6s pastel %.4f s, ptop %.4f s (medians of the rounds): pastel is %.1f times as fast as ptop\n", n, p, t, t / p }'
  if [[ $name == large1 ]]; then
    awk -v p="$p" -v b="$large_bytes" 'BEGIN { printf "large1 the whole run on one core: %.0f MB/s of source\n", b / p / 1e6 }'
  fi
done

if [[ -x /usr/bin/time ]] && /usr/bin/time -f %M true >/dev/null 2>&1; then
  cp "$work/large.pristine.pas" "$work/large/big.pas"
  rss=$(/usr/bin/time -f %M "$prog/pastel" "$work/large/*.pas" /B /S /R 2>&1 >/dev/null | tail -n 1)
  echo "memory: large batch peak ${rss} KB for a largest file of $((large_bytes / 1024)) KB"
  rm -rf "$work/many"
  cp -r "$work/many.pristine" "$work/many"
  rss=$(/usr/bin/time -f %M "$prog/pastel" "$work/many/*.pas" /B /S /R 2>&1 >/dev/null | tail -n 1)
  echo "memory: directory batch peak ${rss} KB for a largest file of $((largest_many / 1024)) KB"
fi
