#!/usr/bin/env bash
# Speed of the text-mode interface on a 100,000-line source (open, Reformat Source with the
# progress box, the copy opened and tiled), measured by build/bin/text_interface_bench in a
# terminal of 80 by 25 of a private tmux server. Prints Google Benchmark's table: per round the
# time, its parts (open_ms, reformat_ms: the run and the copy's window) and what the progress box
# cost (progress_ms, its redraws and its share of the round), for the box as built (throttled),
# redrawn for every line, and with no line redrawn.
#
# usage: scripts/bench_text_interface.sh [BIN_DIR] [benchmark options...]   (default build/bin)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/bin}
shift || true
bench=$(cd "$bin" && pwd)/text_interface_bench
[[ -x $bench ]] || { echo "$bench is missing (build with PASTEL_BENCHMARKS=ON)" >&2; exit 1; }
command -v tmux >/dev/null || { echo "tmux is missing (scripts/setup.sh installs it)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/pastel-tuibench.XXXXXX")
T=(tmux -L "pastel-bench-$$" -f /dev/null)
trap '"${T[@]}" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

args=""
for a in "$@"; do args+=" $(printf '%q' "$a")"; done
"${T[@]}" new-session -d -s bench -x 80 -y 25 \
  "env LANG=C.UTF-8 TERM=xterm-256color $(printf '%q' "$bench")$args $(printf '%q' "$work/results"); echo \$? > $(printf '%q' "$work/rc"); sleep 600"
while [[ ! -s $work/rc ]]; do sleep 0.2; done
cat "$work/results"
exit "$(cat "$work/rc")"
