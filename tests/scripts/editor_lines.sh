#!/usr/bin/env bash
# Editors format a selection as it stands in its file, and neovim formats on saving, with the
# settings the README gives (taken from it, so that what it shows is what runs):
# - vim -es: `:4,5Pastel` and the visual mapping (`\f` over lines 4 and 5) must leave the buffer
#   as `pastel - --lines 4-5` prints the file: those lines indented as in the whole file, every
#   other line as it was; `:Pastel` formats the whole buffer; a text that cannot be formatted
#   stays as it was.
# - nvim --headless: writing a buffer runs the README's BufWritePre snippet: the file saved is
#   what `pastel -` prints; a text that cannot be formatted is saved as it stands.
#
# usage: editor_lines.sh [BIN_DIR]   (default $PASTEL_BIN_DIR)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR/../../scripts source=pastel_batch_lib.bash
source "$here/../../scripts/pastel_batch_lib.bash"
resolve_bin_dir "${1:-}"
source_dir=${PASTEL_SOURCE_DIR:-$here/../..}

command -v vim >/dev/null || die "vim is missing (scripts/setup.sh installs it)"
command -v nvim >/dev/null || die "nvim is missing (scripts/setup.sh installs neovim)"

work=$(mktemp -d "${TMPDIR:-/tmp}/pastel-lines.XXXXXX")
trap 'rm -rf "$work"' EXIT
prog=$work/prog
make_progdir "$prog"
export PATH="$prog:$PATH"
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# readme_block LANG MARK: the fenced LANG block of the README that holds MARK.
readme_block() {
  awk -v lang="$1" -v mark="$2" '
    $0 == "```" lang { inside = 1; block = ""; next }
    inside && $0 == "```" { inside = 0; if (index(block, mark)) { printf "%s", block; exit } next }
    inside { block = block $0 "\n" }' "$source_dir/README.md"
}
readme_block vim 'command! -range=% Pastel' >"$work/pastel.vim"
readme_block lua 'BufWritePre' >"$work/init.lua"
[[ -s $work/pastel.vim ]] || die "the README holds no vim block defining :Pastel"
[[ -s $work/init.lua ]] || die "the README holds no neovim BufWritePre block"

# A fragment of a routine: gq over lines 4 and 5 alone would put them at column 0.
cat >"$work/frag.pas" <<'PAS'
program P;
procedure A;
begin
x:=1;
if x=1 then y:=2;
z:=3
end;
begin
A
end.
PAS
pastel - --lines 4-5 <"$work/frag.pas" >"$work/frag.expected"
grep -qx '    x := 1;' "$work/frag.expected" || fail "pastel --lines 4-5 did not indent line 4 as in the file"
grep -qx 'z:=3' "$work/frag.expected" || fail "pastel --lines 4-5 changed line 6"
pastel - <"$work/frag.pas" >"$work/frag.whole"
broken=$source_dir/tests/golden/cases/abort_nesting_overflow.pas  # refused even by the tolerant reading

# vim_run FILE OUT COMMAND...: FILE in vim -es with the README's settings, each COMMAND run,
# the buffer written to OUT.
vim_run() {
  local file=$1 out=$2
  shift 2
  local args=()
  for c in "$@"; do args+=(-c "$c"); done
  vim -es -N -n -u NONE -i NONE -c "source $work/pastel.vim" "${args[@]}" -c "wq! $out" "$file" </dev/null
}

cp "$work/frag.pas" "$work/a.pas"
vim_run "$work/a.pas" "$work/a.vim" '4,5Pastel' || fail "vim exits with status $? on :4,5Pastel"
cmp -s "$work/a.vim" "$work/frag.expected" || fail "vim :4,5Pastel: $(diff "$work/frag.expected" "$work/a.vim")"
vim_run "$work/a.pas" "$work/b.vim" 'execute "normal 4GVj\\f"' || fail "vim exits with status $? on the mapping"
cmp -s "$work/b.vim" "$work/frag.expected" || fail "vim visual \\f: $(diff "$work/frag.expected" "$work/b.vim")"
vim_run "$work/a.pas" "$work/c.vim" 'Pastel' || fail "vim exits with status $? on :Pastel"
cmp -s "$work/c.vim" "$work/frag.whole" || fail "vim :Pastel: $(diff "$work/frag.whole" "$work/c.vim")"
cp "$broken" "$work/broken.pas"
vim_run "$work/broken.pas" "$work/broken.vim" '2,3Pastel' || fail "vim exits with status $? on a broken text"
cmp -s "$work/broken.vim" "$broken" || fail "vim: a text that cannot be formatted changed in the buffer"

# nvim_save FILE: FILE opened in nvim --headless with the README's init.lua and written.
nvim_save() {
  nvim --headless -n -i NONE -u "$work/init.lua" -c 'write' -c 'qa!' "$1" </dev/null >/dev/null 2>&1
}
cp "$work/frag.pas" "$work/save.pas"
nvim_save "$work/save.pas" || fail "nvim exits with status $? on saving"
cmp -s "$work/save.pas" "$work/frag.whole" || fail "nvim on saving: $(diff "$work/frag.whole" "$work/save.pas")"
cp "$broken" "$work/save_broken.pas"
nvim_save "$work/save_broken.pas" || fail "nvim exits with status $? on saving a broken text"
cmp -s "$work/save_broken.pas" "$broken" || fail "nvim: a text that cannot be formatted was not saved as it stands"
for sample in "$source_dir"/samples/*.pas; do
  name=$(basename "$sample")
  cp "$sample" "$work/$name"
  pastel - --stdin-filename "$work/$name" <"$sample" >"$work/$name.expected"
  nvim_save "$work/$name" || fail "nvim exits with status $? on $name"
  cmp -s "$work/$name" "$work/$name.expected" || fail "nvim: $name saved differs from pastel -'s output"
done

if ((failures > 0)); then
  echo "editor_lines: $failures failure(s)" >&2
  exit 1
fi
echo "editor_lines: vim formats a selection with --lines, neovim formats on saving"
