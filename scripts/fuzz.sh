#!/usr/bin/env bash
# Builds the libFuzzer target with clang in build-fuzz and runs it for a bounded time on a copy
# of the seed corpus. Exits non-zero when the fuzzer finds a crash, a sanitizer report, a hang,
# or a formatted text that is not the same program as its source.
#
#   scripts/fuzz.sh [SECONDS]        (default 120)
#
# Extra libFuzzer options can be given in FUZZ_OPTIONS, for example FUZZ_OPTIONS="-jobs=8 -workers=8".
# The inputs that libFuzzer finds are kept in build-fuzz/fuzz-run/corpus; failing inputs are written
# to build-fuzz/fuzz-run/artifacts and can be replayed with build-fuzz/bin/fuzz_format FILE.
set -euo pipefail

seconds=${1:-120}
case "$seconds" in
  '' | *[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
run=$build/fuzz-run

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DPASTEL_FUZZ=ON \
  -DPASTEL_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_format pastelprefs

# Seeds: every sample under a few preference records (a record is the first 141 bytes of an input).
rm -rf "$run"
mkdir -p "$run/corpus" "$run/artifacts" "$run/prefs"
variants=(
  ""
  "keepblank=1 rightm=60 Minll=20 indent=4 wrap=2 padfunc=1"
  "reservedcase=Upper identcase=Cap reservedirectives=0 upcasegoto=0 filler=="
  "skipinterface=0 rightm=30 leftm=4 Minll=10 blankwith=1 wrappunct=0 spbeforecolon=1 sparith=0"
  "indent=0 wrap=0 rightm=20 Minll=0 identcase=Lower reservedcase=Cap loops.blockindent=0 beginend.blocknlafter=0"
)
k=0
for v in "${variants[@]}"; do
  # shellcheck disable=SC2086  # the pairs are separate arguments
  "$build/bin/pastelprefs" "$run/prefs/$k.ini" $v
  for f in "$root"/fuzz/corpus/*; do
    cat "$run/prefs/$k.ini" "$f" >"$run/corpus/$(basename "$f").$k"
  done
  k=$((k + 1))
done
# Short inputs are formatted under the default preferences as a whole.
cp "$root"/fuzz/corpus/* "$run/corpus/"

cd "$run"
status=0
"$build/bin/fuzz_format" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
  -dict="$root/fuzz/pascal.dict" -artifact_prefix="$run/artifacts/" -print_final_stats=1 \
  ${FUZZ_OPTIONS:-} "$run/corpus" || status=$?
if [ "$status" -ne 0 ]; then
  echo "fuzz: failure (status $status); inputs in $run/artifacts:" >&2
  ls -l "$run/artifacts" >&2 || true
  exit 1
fi
echo "fuzz: no failure in $seconds s"
