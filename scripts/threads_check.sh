#!/usr/bin/env bash
# Builds `pastel` with ThreadSanitizer in build-tsan and runs batches over real code (Debian's
# fpc-source) that exercise the batch workers: a plain batch, one with the dictionary in use,
# and one that stops at a file in the middle; then formats each file in parts on several threads,
# and compares the sources joined into one large text with their reformatted copies joined (the
# meaning check reads a large text in pieces on several threads); last, the modern command line
# checks and writes the sources with several jobs. Fails on any ThreadSanitizer
# report, on a batch or check that does not end as expected, or on a temporary file left beside
# the sources.
#
#   scripts/threads_check.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=pastel_batch_lib.bash
source "$root/scripts/pastel_batch_lib.bash"
build=$root/build-tsan

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPASTEL_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DPASTEL_STATIC_RUNTIME=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target pastel pastelprefs pastelfmt pastelcheck

work=$(mktemp -d "${TMPDIR:-/tmp}/pastel-threads.XXXXXX")
trap 'rm -rf "$work"' EXIT
prog=$work/prog
mkdir -p "$prog"
cp "$build/bin/pastel" "$prog/"
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}"

# Some kernels randomise the address space more than ThreadSanitizer's memory layout allows;
# the programs then run without address-space randomisation.
runner=()
if ! "$prog/pastel" --version >/dev/null 2>"$work/probe.errors"; then
  if grep -q 'unexpected memory mapping' "$work/probe.errors"; then
    runner=(setarch "$(uname -m)" -R)
  else
    cat "$work/probe.errors"
    die "the ThreadSanitizer build does not start"
  fi
fi

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run_batch NAME DIR EXPECTED_SAVED [EXPECTED_STATUS]: runs a batch over DIR and checks its end
# (status 0, or 2 for a batch that stops at a file it cannot format).
run_batch() {
  local name=$1 dir=$2 expected=$3 status=${4:-0} rc=0
  "${runner[@]}" "$prog/pastel" "$dir/*.pas" /B /S >"$work/$name.console" 2>"$work/$name.errors" || rc=$?
  if ((rc != status)) || grep -q ThreadSanitizer "$work/$name.errors"; then
    fail "$name: exit status $rc"
    sed 's/^/    /' "$work/$name.errors" | head -n 60
  fi
  local saved
  saved=$(grep -c ' saved as ' "$prog/PASTEL.LOG" || true)
  [[ $saved == "$expected" ]] || fail "$name: $saved backups made, $expected expected"
  if find "$dir" -name '.pastel-*' | grep -q .; then fail "$name: temporary files left"; fi
  echo "$name: $saved files replaced"
}

# The Free Vision sources and the run-time library's include files that format without an abort
# (a batch stops at the first abort).
[[ -d $FPCSRC/packages/fv/src ]] || die "$FPCSRC not found: install Debian's fpc-source"
mkdir -p "$work/fv"
for f in "$FPCSRC"/packages/fv/src/*.pas "$FPCSRC"/rtl/inc/*.inc; do
  name=$(basename "$f")
  if "$build/bin/pastelfmt" <"$f" >/dev/null 2>&1; then cp "$f" "$work/fv/${name%.*}.pas"; fi
done
count=$(find "$work/fv" -name '*.pas' | wc -l)
cp -r "$work/fv" "$work/fv-dict"
cp -r "$work/fv" "$work/fv-stop"
cp -r "$work/fv" "$work/fv-modern"

run_batch plain "$work/fv" "$count"

"$build/bin/pastelprefs" "$prog/PASTEL.INI" usedict=1 identcase=Cap >/dev/null
printf 'TObject\nWriteLn\nTRect\nInteger\n' >"$prog/PASTEL.CAP"
run_batch dictionary "$work/fv-dict" "$count"
rm -f "$prog/PASTEL.INI" "$prog/PASTEL.CAP"

# A file that cannot be scanned, in the middle of the byte order: the batch stops there.
middle=$(find "$work/fv-stop" -name '*.pas' -printf '%f\n' | LC_ALL=C sort | sed -n "$((count / 2))p")
printf 'program broken;\nbegin\n  x := 1 ! 2\nend.\n' >"$work/fv-stop/${middle%.pas}_.pas"
run_batch stop "$work/fv-stop" "$((count / 2))" 2

# Each file formatted in parts on several threads (cut at every routine heading it has) gives
# the text of one engine.
parted=0
for f in "$work"/fv-dict/*.pas; do
  "${runner[@]}" "$build/bin/pastelfmt" <"$f" >"$work/one.out" 2>/dev/null || true
  rc=0
  "${runner[@]}" "$build/bin/pastelfmt" --parts 8 <"$f" >"$work/parts.out" 2>"$work/parts.errors" || rc=$?
  if ((rc > 1)) || grep -q ThreadSanitizer "$work/parts.errors"; then
    fail "parts: $(basename "$f"): exit status $rc"
    sed 's/^/    /' "$work/parts.errors" | head -n 60
  fi
  cmp -s "$work/one.out" "$work/parts.out" || fail "parts: $(basename "$f"): the text differs from one engine's"
  parted=$((parted + 1))
done
echo "parts: $parted files formatted in parts"

# The plain batch kept each source in its backup: joined, before and after, they are one text of
# more than 1 MB, which the meaning check compares in pieces on several threads.
: >"$work/joined.original"
: >"$work/joined.formatted"
for f in "$work"/fv/*.pas; do
  cat "$work/fv/$(backup_name "$(basename "$f")")" >>"$work/joined.original"
  cat "$f" >>"$work/joined.formatted"
done
rc=0
"${runner[@]}" "$build/bin/pastelcheck" "$work/joined.original" "$work/joined.formatted" \
  >"$work/check.out" 2>"$work/check.errors" || rc=$?
if ((rc != 0)) || grep -q ThreadSanitizer "$work/check.errors"; then
  fail "meaning check of the joined sources: exit status $rc"
  sed 's/^/    /' "$work/check.out" "$work/check.errors" | head -n 60
fi
echo "meaning check: $(wc -c <"$work/joined.original") bytes joined read the same"

# The modern command line's workers: --check, --write and --check again on several threads,
# each file formatted to its fixed point and, for --write, compared by the meaning guard.
# run_modern NAME EXPECTED_STATUS ARGS...: runs pastel ARGS and checks its exit status.
run_modern() {
  local name=$1 expected=$2 rc=0
  shift 2
  "${runner[@]}" "$prog/pastel" "$@" >"$work/$name.out" 2>"$work/$name.errors" || rc=$?
  if ((rc != expected)) || grep -q ThreadSanitizer "$work/$name.errors"; then
    fail "$name: exit status $rc, $expected expected"
    sed 's/^/    /' "$work/$name.errors" | head -n 60
  fi
}
run_modern modern-check 1 --check --jobs 8 "$work/fv-modern"
run_modern modern-write 0 --write --no-backup --jobs 8 "$work/fv-modern"
run_modern modern-again 0 --check --jobs 8 "$work/fv-modern"
if find "$work/fv-modern" -name '.pastel-*' | grep -q .; then fail "modern: temporary files left"; fi
echo "modern: $(wc -l <"$work/modern-check.out") files reformatted with 8 jobs, then nothing to change"

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "no ThreadSanitizer report"
