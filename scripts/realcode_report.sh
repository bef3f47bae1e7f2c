#!/usr/bin/env bash
# The full report of the real-code test: every list entry of tests/scripts/realcode.sh, then, for
# each file that aborted under any preference set, whether Free Pascal compiles it alone in its
# Turbo Pascal mode (an abort on such a file deserves a look; most of fpc's own sources use
# Delphi or objfpc syntax that is not Turbo Pascal 7, and aborting on them is expected).
#
# usage: scripts/realcode_report.sh [BIN_DIR]   (default $PASTEL_BIN_DIR)
# The scratch folder with every output is kept; its path is printed first.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=pastel_batch_lib.bash
source "$here/pastel_batch_lib.bash"

log=$(mktemp "${TMPDIR:-/tmp}/pastel-realcode-report.XXXXXX")
trap 'rm -f "$log"' EXIT
status=0
bash "$here/../tests/scripts/realcode.sh" --full --keep "$@" | tee "$log" || status=$?
work=$(sed -n 's/^scratch folder: //p' "$log" | head -n 1)
[[ -d $work ]] || exit "$status"

find_fpc_units
echo
echo "Aborted files and Free Pascal's Turbo Pascal mode (fpc -Mtp, file compiled alone):"
cat "$work"/*/aborted.txt 2>/dev/null | sed 's/: Abort at line .*//; s/: .*//' | LC_ALL=C sort -u >"$work/aborted.all"
tp_ok=0
tp_no=0
while read -r rel; do
  src=$FPCSRC/$rel
  sets=$(grep -l -F "$rel: " "$work"/*/aborted.txt | xargs -n1 dirname | xargs -n1 basename | tr '\n' ' ')
  case $src in
    *.inc)
      echo "  $rel [${sets% }]: include file, not compiled alone"
      continue
      ;;
  esac
  out=$work/tp/$(basename "$rel")
  mkdir -p "$out"
  cp "$src" "$out/"
  mode=$(grep -i -o -m1 '{\$mode *[a-z]*' "$src" | sed 's/{\$mode *//I' | tr '[:upper:]' '[:lower:]' || true)
  if fpc_tp_compile "$out/$(basename "$src")" "$out" "$(dirname "$src")"; then
    if [[ -n $mode ]]; then
      echo "  $rel [${sets% }]: compiles, but the source switches to {\$mode $mode}"
    else
      tp_ok=$((tp_ok + 1))
      echo "  $rel [${sets% }]: COMPILES in TP mode -- look at this abort"
    fi
  else
    tp_no=$((tp_no + 1))
    echo "  $rel [${sets% }]: not TP: $(first_fpc_error "$out/fpc.log")"
  fi
done <"$work/aborted.all"
echo "aborted units and programs that compile in TP mode (no mode switch): $tp_ok, that do not compile: $tp_no"
echo "scratch folder: $work"
exit "$status"
