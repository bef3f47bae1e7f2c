#!/usr/bin/env bash
# The diffs of `pastel --diff` apply as they are: for each way of naming the files (the current
# directory `.`, a path with `./` and `//` in it, an absolute path below the current directory,
# an absolute path elsewhere, a directory and a file name with a blank, a name git quotes), the
# diff passes `git apply --check` and `patch -p1 --dry-run` run where its paths lead, applying it
# with `patch -p1` gives the text `pastel --write` gives, and its header lines name the files as
# git does (no "./", no "//", no leading "/", a TAB after a name with a blank).
#
# usage: diff_apply.sh [BIN_DIR]   (default $PASTEL_BIN_DIR)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR/../../scripts source=pastel_batch_lib.bash
source "$here/../../scripts/pastel_batch_lib.bash"
resolve_bin_dir "${1:-}"
for tool in git patch; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/setup.sh installs it)"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

raw='program P; begin x:=1 end.'
tree=$work/tree
# A fresh copy of the sources for each case, so that one applied diff cannot hide another.
fresh() {
  rm -rf "$tree"
  mkdir -p "$tree/sub" "$tree/my dir"
  printf '%s\r\n' "$raw" >"$tree/crlf.pas"
  printf '%s\n' "$raw" >"$tree/sub/a.pas"
  printf '%s\n' "$raw" >"$tree/my dir/b c.pas"
  printf '%s\n' "$raw" >"$tree/sub/qu\"ote.pas"
  printf '%s\n' "$raw" >"$tree/sub/grün.pas"
}

# check_case NAME RUN_DIR APPLY_DIR PATH...: pastel --diff PATH... run in RUN_DIR; the diff applied in APPLY_DIR.
check_case() {
  local name=$1 run_dir=$2 apply_dir=$3
  shift 3
  fresh
  local diff=$work/$name.diff status=0
  (cd "$run_dir" && "$BIN/pastel" --diff "$@") >"$diff" || status=$?
  ((status == 1)) || fail "$name: --diff exits with status $status, expected 1"
  [[ -s $diff ]] || {
    fail "$name: empty diff"
    return
  }
  if grep -nE '^(---|\+\+\+) "?[ab]/(.*/)?\.?/|^(---|\+\+\+) "?[ab]//' "$diff" >"$work/bad"; then
    fail "$name: header lines not normalised: $(cat "$work/bad")"
  fi
  # Every header name with a blank and no quotes ends in a TAB.
  if grep -nE '^(---|\+\+\+) [^"].* [^	]*$' "$diff" >"$work/bad"; then
    fail "$name: a name with a blank has no TAB after it: $(cat "$work/bad")"
  fi
  (cd "$apply_dir" && git apply --check "$diff") >"$work/out" 2>&1 || fail "$name: git apply --check: $(cat "$work/out")"
  (cd "$apply_dir" && patch -p1 --dry-run <"$diff") >"$work/out" 2>&1 || fail "$name: patch -p1 --dry-run: $(cat "$work/out")"
  (cd "$apply_dir" && patch -p1 --quiet <"$diff") >"$work/out" 2>&1 || fail "$name: patch -p1: $(cat "$work/out")"
  # The patched files are formatted: --check finds nothing left to change.
  status=0
  (cd "$run_dir" && "$BIN/pastel" --check "$@") >"$work/out" 2>&1 || status=$?
  ((status == 0)) || fail "$name: after patch -p1, --check still lists: $(cat "$work/out")"
}

check_case dot "$tree" "$tree" .
check_case dot-slashes "$tree" "$tree" ./sub//a.pas .//crlf.pas
check_case absolute-below "$tree" "$tree" "$tree/sub/a.pas" "$tree/my dir"
mkdir -p "$work/elsewhere"
check_case absolute-elsewhere "$work/elsewhere" / "$tree/sub"
check_case blank "$tree" "$tree" "my dir/b c.pas"
check_case quoted "$tree" "$tree" "sub/qu\"ote.pas"
check_case non-ascii "$tree" "$tree" "sub/grün.pas"

# The header of a name with a blank, exactly as git writes it.
fresh
header=$(cd "$tree" && "$BIN/pastel" --diff "my dir/b c.pas" | head -n 2) || true
expected=$(printf -- '--- a/my dir/b c.pas\t\n+++ b/my dir/b c.pas\t')
[[ $header == "$expected" ]] || fail "header of a name with a blank: $(printf %q "$header")"
header=$(cd "$tree" && "$BIN/pastel" --diff "sub/qu\"ote.pas" | head -n 1) || true
[[ $header == '--- "a/sub/qu\"ote.pas"' ]] || fail "header of a quoted name: $header"
header=$(cd "$tree" && "$BIN/pastel" --diff "sub/grün.pas" | head -n 1) || true
[[ $header == '--- "a/sub/gr\303\274n.pas"' ]] || fail "header of a non-ASCII name: $header"

if ((failures > 0)); then
  echo "diff_apply: $failures failure(s)" >&2
  exit 1
fi
echo "diff_apply: every diff applies with git apply and patch -p1"
