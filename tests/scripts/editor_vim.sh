#!/usr/bin/env bash
# A real editor formats through the filter: vim in batch mode (vim -es) with
# `formatprg=pastel\ -` reformats each sample with gq over the whole buffer, and the buffer it
# writes must equal what `pastel -` prints for the same file. The README's per-buffer form, which
# passes the buffer's file name with --stdin-filename, finds the PASTEL.INI beside that file. A
# text that cannot be formatted (--strict on a text the engine refuses) leaves the buffer exactly
# as it was when the report is kept out of it (`2>/dev/null`, as the README shows), since the
# filter then writes its input back; without --strict the same text is formatted where it can be
# read and the note about what was copied stays out of the buffer.
# Every vim found (vim.tiny, vim.basic, vim.nox, vim) is tried; at least one must be there
# (scripts/setup.sh installs vim-tiny).
#
# usage: editor_vim.sh [BIN_DIR]   (default $PASTEL_BIN_DIR)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR/../../scripts source=pastel_batch_lib.bash
source "$here/../../scripts/pastel_batch_lib.bash"
resolve_bin_dir "${1:-}"
source_dir=${PASTEL_SOURCE_DIR:-$here/../..}

editors=()
declare -A seen=()
for name in vim.tiny vim.basic vim.nox vim; do
  path=$(command -v "$name" 2>/dev/null) || continue
  real=$(readlink -f "$path")
  [[ -n ${seen[$real]:-} ]] && continue
  seen[$real]=1
  editors+=("$path")
done
((${#editors[@]} > 0)) || die "no vim found (apt-get install vim-tiny)"

work=$(mktemp -d "${TMPDIR:-/tmp}/pastel-vim.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The program's own preferences are the defaults, whatever the build directory holds.
prog=$work/prog
make_progdir "$prog"
export PATH="$prog:$PATH"
export HOME=$work

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# vim_format VIM FORMATPRG IN OUT: gq over the whole of IN in VIM, the buffer written to OUT.
vim_format() {
  local vim=$1 formatprg=$2 in=$3 out=$4
  "$vim" -es -N -n -u NONE -i NONE -c "set formatprg=$formatprg" -c 'normal! gggqG' \
    -c "wq! $out" "$in" </dev/null
}

# vim_format_named VIM IN OUT: the same with the README's per-buffer setting, which names the
# buffer's file (%:p:S, quoted for the shell) so that the PASTEL.INI beside it is found.
vim_format_named() {
  local vim=$1 in=$2 out=$3
  "$vim" -es -N -n -u NONE -i NONE -c 'setlocal formatprg=pastel\ -\ --stdin-filename\ %:p:S\ 2>/dev/null' \
    -c 'normal! gggqG' -c "wq! $out" "$in" </dev/null
}

for vim in "${editors[@]}"; do
  for sample in "$source_dir"/samples/*.pas; do
    name=$(basename "$sample")
    cp "$sample" "$work/$name"
    pastel - --stdin-filename "$name" <"$sample" >"$work/$name.expected" ||
      fail "pastel - failed on $name"
    vim_format "$vim" 'pastel\ -' "$work/$name" "$work/$name.vim" || fail "$vim exits with status $? on $name"
    cmp -s "$work/$name.vim" "$work/$name.expected" ||
      fail "$vim: the buffer of $name differs from pastel -'s output"
    cmp -s "$work/$name.vim" "$sample" && fail "$vim: gq left $name as it was (the filter did not run)"
  done

  # A project's PASTEL.INI beside the file (indent=5) is what the named form formats with, in a
  # directory whose name needs quoting.
  project="$work/my project"
  mkdir -p "$project"
  "$BIN/pastelprefs" "$project/PASTEL.INI" indent=5 >/dev/null
  printf 'program p;\nbegin\nx:=1\nend.\n' >"$project/named.pas"
  vim_format_named "$vim" "$project/named.pas" "$work/named.vim" ||
    fail "$vim exits with status $? on named.pas"
  grep -qx '     x := 1' "$work/named.vim" ||
    fail "$vim: the named form did not use the project's PASTEL.INI: $(cat "$work/named.vim")"

  # A text the engine refuses: with --strict the filter fails and the buffer stays as it was;
  # without, the line it cannot read is copied unchanged, the note goes to /dev/null, and the
  # buffer gets what pastel - prints.
  broken=$source_dir/tests/golden/cases/abort_stray_end.pas
  cp "$broken" "$work/broken.pas"
  vim_format "$vim" 'pastel\ -\ --strict\ 2>/dev/null' "$work/broken.pas" "$work/broken.vim" ||
    fail "$vim exits with status $? on a text that cannot be formatted"
  cmp -s "$work/broken.vim" "$broken" || fail "$vim: a text that cannot be formatted changed in the buffer"
  pastel - <"$broken" >"$work/broken.expected" 2>/dev/null || fail "pastel - refused $broken"
  cp "$broken" "$work/broken.pas"
  vim_format "$vim" 'pastel\ -\ 2>/dev/null' "$work/broken.pas" "$work/tolerated.vim" ||
    fail "$vim exits with status $? on a text the engine refuses"
  cmp -s "$work/tolerated.vim" "$work/broken.expected" ||
    fail "$vim: the buffer of a text the engine refuses differs from pastel -'s output"
  cmp -s "$work/tolerated.vim" "$broken" && fail "$vim: a text the engine refuses was left as it was"
done

if ((failures > 0)); then
  echo "editor_vim: $failures failure(s)" >&2
  exit 1
fi
echo "editor_vim: ${editors[*]} format through pastel - as pastel - does"
