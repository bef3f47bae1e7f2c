#!/usr/bin/env bash
# The README's picture of the text-mode interface: `pastel` in a real xterm under Xvfb, with
# samples/ledger.pas and its reformatted copy side by side (Reformat Source), captured with
# ImageMagick's import. The program runs in a private tmux server that the xterm shows, so the
# keys go in through send-keys and every step waits for its text on the screen.
#
# usage: scripts/screenshot_pastel.sh [BIN_DIR] [OUT.png]   (default build/bin, docs/text-mode.png)
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$self")/.."
bin=$(cd "${1:-build/bin}" && pwd)
out=$(realpath -m "${2:-docs/text-mode.png}")
for tool in Xvfb xterm import tmux; do
  command -v $tool >/dev/null || { echo "$tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
# The rest runs on a virtual X screen of its own (a free display that no other run shares).
if [ -z "${PASTEL_ON_SCREEN:-}" ]; then
  PASTEL_ON_SCREEN=1 PASTEL_SCREEN=1280x800x24 bash scripts/virtual_screen.sh bash "$self" "$bin" "$out"
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/pastel-shot.XXXXXX")
T=(tmux -L "pastel-shot-$$" -f /dev/null)
pids=()
cleanup() {
  "${T[@]}" kill-server 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/prog" "$work/src"
cp "$bin/pastel" "$bin/pastel-text" "$work/prog/"
cp samples/ledger.pas "$work/src/ledger.pas"

waitfor() {
  local end=$((SECONDS + 15))
  until "${T[@]}" capture-pane -p -t shot | grep -qF -- "$1"; do
    ((SECONDS < end)) || { echo "screen never showed: $1" >&2; "${T[@]}" capture-pane -p -t shot >&2; exit 1; }
    sleep 0.05
  done
}

"${T[@]}" new-session -d -s shot -x 80 -y 25 \
  "cd $(printf '%q' "$work/src") && env LANG=C.UTF-8 TERM=xterm-256color ../prog/pastel ledger.pas; sleep 600"
"${T[@]}" set-option -g status off
waitfor "F10:Menu"

xterm -T pastel-screen -geometry 80x25+0+0 -fa "DejaVu Sans Mono" -fs 11 \
  -bg black -fg grey -e "${T[@]}" attach -t shot >/dev/null 2>&1 &
pids+=($!)
waitfor "1 ledger.pas"

"${T[@]}" send-keys -t shot M-p
sleep 0.3
waitfor "Replace Original File"
"${T[@]}" send-keys -t shot f
waitfor "2 ledger.PTL"
# Both windows scrolled to their constant declarations, where the layouts differ most.
"${T[@]}" send-keys -t shot Down Down Down Down Down Down Down Down Down Down
sleep 0.3
"${T[@]}" send-keys -t shot M-1
sleep 0.3
"${T[@]}" send-keys -t shot Down Down Down Down Down Down Down
sleep 0.5
mkdir -p "$(dirname "$out")"
import -window pastel-screen "$out"
echo "wrote $out"
