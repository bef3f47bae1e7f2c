#!/usr/bin/env bash
# Compile check: for a sample of the real fpc-source units and programs that Free Pascal compiles
# alone in its Turbo Pascal mode, the reformatted copy (default preferences, a set that changes
# the case of words and wraps at a narrow margin, and one that also reformats the interface part
# with blank lines kept and padding, one with a left margin, and the defaults over copies that hold
# text after their final end) compiles too, and the assembler it generates is the original's
# once .file lines, line-number labels and debug sections are left out (compared without regard
# to letter case when identifiers change case: object type names reach the assembler as spelled).
#
# usage: compile_check.sh [--sample N] [--keep] [BIN_DIR]   (default $PASTEL_BIN_DIR, N 40)
# environment: COMPILE_DIRS (folders under the fpc-source tree), COMPILE_ANY_MODE=1 (also files
#   that switch to another compiler mode), PASTEL_JOBS.
#
# Fails when a reformatted copy does not compile or its assembler differs. Files that abort are
# counted (the real-code test lists them) but are not failures here.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR/../../scripts source=pastel_batch_lib.bash
source "$here/../../scripts/pastel_batch_lib.bash"

sample=40
keep=0
bin_arg=
while (($#)); do
  case $1 in
    --sample) sample=$2; shift ;;
    --keep) keep=1 ;;
    -*) die "unknown option $1" ;;
    *) bin_arg=$1 ;;
  esac
  shift
done
resolve_bin_dir "$bin_arg"
find_fpc_units
jobs=$(jobs_default)

# name|preference fields|compare without regard to case|text appended after the final end
# A unit's interface is only reformatted with identifier case kept: installed units that use it
# record a checksum of its interface, in which identifiers are spelled as written, and a changed
# spelling makes the compiler want to rebuild them from sources it has not got.
# The compiler reads nothing after the module's final "end.", so sources with prose and a second
# program after it (text the scanner would refuse) must still give the original's assembler.
preference_sets=(
  "defaults||0|0"
  "case-narrow|identcase=Cap reservedcase=Upper rightm=60 Minll=20|1|0"
  "interface-blank-pad|skipinterface=0 keepblank=1 padfunc=1 reservedcase=Upper rightm=60 wrappunct=0 blankafterwrap=1|0|0"
  "left-margin|leftm=4 skipinterface=0|0|0"
  "text-after-end||0|1"
)

work=$(mktemp -d "${TMPDIR:-/tmp}/pastel-compile.XXXXXX")
if ((keep)); then echo "scratch folder: $work"; else trap 'rm -rf "$work"' EXIT; fi

read -r -d "" -a dirs <<<"${COMPILE_DIRS:-$REALCODE_DIRS_DEFAULT}" || true
gather_corpus "$work/corpus" "$work/manifest" "${dirs[@]}"
# Units and programs only: include files do not compile alone. Files that switch the compiler to
# another mode ({$mode objfpc}, ...) are not compiled in Turbo Pascal mode and are left out,
# unless COMPILE_ANY_MODE=1.
awk -F'\t' '$1 ~ /\.(pas|pp)$/' "$work/manifest" | while IFS=$'\t' read -r flat orig; do
  if [[ ${COMPILE_ANY_MODE:-0} == 1 ]] || ! grep -qi '{\$mode' "$work/corpus/$flat"; then
    printf '%s\t%s\n' "$flat" "$orig"
  fi
done >"$work/candidates"

# compile_one FLATNAME ORIGINALPATH VARIANT SOURCEFILE: compiles SOURCEFILE under its original
# base name in $work/c/FLATNAME/VARIANT, include files from the original's folder; prints
# "FLATNAME ok|fail".
compile_one() {
  local flat=$1 orig=$2 variant=$3 file=$4
  local out=$work/c/$flat/$variant
  rm -rf "$out"
  mkdir -p "$out"
  cp "$file" "$out/$(basename "$orig")"
  if fpc_tp_compile "$out/$(basename "$orig")" "$out" "$(dirname "$orig")" && compgen -G "$out/*.s" >/dev/null; then
    echo "$flat ok"
  else
    echo "$flat fail"
  fi
}
export -f compile_one fpc_tp_compile
export work FPC_UNITS

# Which originals compile alone in TP mode.
awk -F'\t' -v w="$work" '{ printf "%s\t%s\t%s\t%s\n", $1, $2, "orig", w "/corpus/" $1 }' "$work/candidates" |
  tr '\t\n' '\0\0' | xargs -0 -n 4 -P "$jobs" bash -c 'compile_one "$@"' _ >"$work/orig.status"
LC_ALL=C sort "$work/orig.status" | awk '$2 == "ok" { print $1 }' >"$work/compiling"
ncand=$(wc -l <"$work/candidates")
ncomp=$(wc -l <"$work/compiling")
# Of those, the ones that the default preferences format without an abort (the real-code test
# lists the aborts); then an even spread of them, at most $sample.
mkdir -p "$work/pre"
while read -r flat; do cp "$work/corpus/$flat" "$work/pre/"; done <"$work/compiling"
make_progdir "$work/preprog"
batch_all "$work/preprog" "$work/pre" "$work/pre.done" "$work/pre.results"
awk -F'\t' '$2 == "ok" { print $1 }' "$work/pre.results" | LC_ALL=C sort >"$work/formattable"
nform=$(wc -l <"$work/formattable")
awk -v n="$nform" -v k="$sample" 'BEGIN { step = n > k ? n / k : 1; next_pick = 0 }
  { if (NR - 1 >= next_pick) { print; next_pick += step } }' "$work/formattable" | head -n "$sample" >"$work/sample"
echo "candidates: $ncand units and programs without a mode switch, $ncomp compile alone with fpc -Mtp, $nform of them" \
  "format without an abort, sample of $(wc -l <"$work/sample")"

# The assembler with what depends on line numbers and file names left out.
normalise_asm() {
  awk '
    /^[ \t]*\.section[ \t]+\.debug/ { skip = 1; next }
    /^[ \t]*\.(section|text|data|bss)([ \t]|$)/ { skip = 0 }
    skip { next }
    /^[ \t]*\.file[ \t]/ { next }
    /^\.Ll[0-9]+:/ { next }
    { print }' "$1"
}

unordered_asm() {
  normalise_asm "$1" | tr '[:upper:]' '[:lower:]' | sed 's/\.l[a-z]*[0-9][0-9]*/.l/g' | LC_ALL=C sort
}

tail_text=$(printf '%s\n%s' "That's all -- 100% \"done\", {not closed" "program Next; begin writeln(1) end.")
failed=0
for entry in "${preference_sets[@]}"; do
  IFS='|' read -r set_name field_text nocase tail <<<"$entry"
  read -r -a fields <<<"$field_text"
  sd=$work/$set_name
  mkdir -p "$sd/src"
  while read -r flat; do cp "$work/corpus/$flat" "$sd/src/"; done <"$work/sample"
  : >"$sd/tails"
  if ((tail)); then
    # Only sources whose last text is their "end." (not those that include their end).
    while read -r flat; do
      if [[ $(grep -a -v '^[[:space:]]*$' "$sd/src/$flat" | tail -n 1) =~ ^[[:space:]]*[Ee][Nn][Dd]\.[[:space:]]*$ ]]; then
        printf '\n%s\n' "$tail_text" >>"$sd/src/$flat"
        echo "$flat" >>"$sd/tails"
      fi
    done <"$work/sample"
  fi
  make_progdir "$sd/prog" "${fields[@]}"
  batch_all "$sd/prog" "$sd/src" "$sd/done" "$sd/results"

  : >"$sd/problems"
  aborted=0
  compiled=0
  identical=0
  reordered=0
  awk -F'\t' '$2 == "ok" { print $1 }' "$sd/results" >"$sd/ok"
  while read -r flat; do
    [[ ! -f $sd/done/$flat || $(tail -n 2 "$sd/done/$flat") == "$tail_text" ]] ||
      echo "$flat: the text after the final end is not kept as it stands" >>"$sd/problems"
  done <"$sd/tails"
  aborted=$(awk -F'\t' '$2 != "ok"' "$sd/results" | wc -l)
  while read -r flat; do
    orig=$(awk -F'\t' -v n="$flat" '$1 == n { print $2; exit }' "$work/manifest")
    printf '%s\0%s\0%s\0%s\0' "$flat" "$orig" "$set_name" "$sd/done/$flat" # bash printf writes NULs
  done <"$sd/ok" | xargs -0 -r -n 4 -P "$jobs" bash -c 'compile_one "$@"' _ >"$sd/compile.status"
  while read -r flat status; do
    rel=$(awk -F'\t' -v n="$flat" -v root="$FPCSRC/" '$1 == n { sub(root, "", $2); print $2; exit }' "$work/manifest")
    if [[ $status != ok ]]; then
      echo "$rel: the reformatted copy does not compile: $(first_fpc_error "$work/c/$flat/$set_name/fpc.log")" >>"$sd/problems"
      continue
    fi
    compiled=$((compiled + 1))
    same=1
    for s in "$work/c/$flat/orig"/*.s; do
      t=$work/c/$flat/$set_name/$(basename "$s")
      if [[ ! -f $t ]]; then
        same=0
        echo "$rel: no $(basename "$s") from the reformatted copy" >>"$sd/problems"
        break
      fi
      if ((nocase)); then
        differs=$(diff <(normalise_asm "$s" | tr '[:upper:]' '[:lower:]') <(normalise_asm "$t" | tr '[:upper:]' '[:lower:]') | head -n 5 || true)
        # The compiler orders some symbol lists (the exports of a library) by their spelling, so
        # a change of case may also change their order (and the numbers of their local labels):
        # the same lines in another order count as the same.
        if [[ -n $differs ]] && cmp -s <(unordered_asm "$s") <(unordered_asm "$t"); then
          differs=
          reordered=$((reordered + 1))
        fi
      else
        differs=$(diff <(normalise_asm "$s") <(normalise_asm "$t") | head -n 5 || true)
      fi
      if [[ -n $differs ]]; then
        same=0
        { echo "$rel: assembler $(basename "$s") differs:"; echo "$differs" | sed 's/^/    /'; } >>"$sd/problems"
        break
      fi
    done
    if ((same)); then identical=$((identical + 1)); fi
  done <"$sd/compile.status"
  echo "set $set_name (${fields[*]:-defaults}): sampled $(wc -l <"$work/sample"), aborted $aborted," \
    "reformatted copies compiled $compiled, identical assembler $identical (of which symbols reordered by their new case $reordered)," \
    "problems $(grep -c -v '^    ' "$sd/problems" || true)$( ((tail)) && echo ", text appended after the end of $(wc -l <"$sd/tails")")"
  if [[ -s $sd/problems ]]; then
    sed 's/^/  /' "$sd/problems"
    failed=1
  fi
done

if ((failed)); then
  echo "FAILED: reformatted files that do not compile or compile differently (see above)"
  exit 1
fi
echo "passed"
