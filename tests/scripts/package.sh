#!/usr/bin/env bash
# The Debian package: `cpack -G DEB` from the build, its dependencies and contents, its man pages
# (clean for groff, with the usual sections, the side files and every option --help lists), its
# desktop entry (desktop-file-validate), then the package unpacked into a temporary root
# (dpkg-deb -x) and the installed pastel run there as an unprivileged user, whose program
# directory is not writable: --version, --check on a sample, the preferences taken from the
# user's config directory, and a /B batch whose log lands in the user's state directory (and
# nothing beside the program); the same with XDG_CONFIG_HOME and XDG_STATE_HOME set. The
# package's dependencies name the package of every shared library the programs link.
#
# As root the installed programs run as the user nobody (setpriv or runuser); as any other user
# they run as that user, with the unpacked bin directory made read-only.
#
# usage: package.sh [BIN_DIR]   (default $PASTEL_BIN_DIR; the build directory is its parent)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR/../../scripts source=pastel_batch_lib.bash
source "$here/../../scripts/pastel_batch_lib.bash"
resolve_bin_dir "${1:-}"
build=$(dirname "$BIN")
source_dir=${PASTEL_SOURCE_DIR:-$here/../..}
[[ -f $build/CPackConfig.cmake ]] || die "$build/CPackConfig.cmake is missing (configure the build first)"
for tool in cpack dpkg-deb dpkg-shlibdeps groff desktop-file-validate; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/setup.sh installs it)"
done

unprivileged_work pastel-package

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# --- Build and inspect the package -------------------------------------------------------------
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.out" 2>&1 ||
  { cat "$work/cpack.out" >&2; die "cpack failed"; }
deb=$(find "$work/pkg" -maxdepth 1 -name 'pastel_*.deb' | head -n 1)
[[ -n $deb ]] || die "cpack made no pastel_*.deb"

depends=$(dpkg-deb -f "$deb" Depends)
# The dependencies come from the libraries the programs link: the C library at least, with the
# version dpkg-shlibdeps found.
[[ $depends == *"libc6 (>="* ]] || fail "Depends lacks the C library as dpkg-shlibdeps names it: '$depends'"

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for path in ./usr/bin/pastel ./usr/bin/pastelw ./usr/bin/pastelcheck ./usr/bin/pastelprefs \
  ./usr/share/man/man1/pastel.1 ./usr/share/man/man1/pastelw.1 ./usr/share/applications/pastelw.desktop; do
  grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done

# The package unpacked into a temporary root; the files below are read from there. (No pipeline
# below ends its reader early: under pipefail the writer's SIGPIPE would end the script.)
root=$work/root
dpkg-deb -x "$deb" "$root"

# --- The man pages: clean for groff, the sections a reader looks for, every option of --help ----
for page in pastel pastelw; do
  man_source=$(cat "$root/usr/share/man/man1/$page.1")
  warnings=$(groff -man -ww -z 2>&1 <<<"$man_source") || fail "groff cannot read $page.1"
  [[ -z $warnings ]] || fail "groff warns about $page.1: $warnings"
  for section in NAME SYNOPSIS DESCRIPTION FILES "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    grep -qx "\.SH $section" <<<"$man_source" || fail "$page.1 has no $section section"
  done
  for side_file in PASTEL.INI PASTEL.CAP PASTEL.LOG PASTEL.TMP XDG_CONFIG_HOME XDG_STATE_HOME; do
    grep -qF "$side_file" <<<"$man_source" || fail "$page.1 does not mention $side_file"
  done
  options=$("$BIN/$page" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u)
  for option in $options; do
    grep -qF -- "${option//-/\\-}" <<<"$man_source" || fail "$page.1 does not describe $option"
  done
done

# --- The desktop entry: valid, and it starts the installed windowed program ---------------------
desktop_entry=$root/usr/share/applications/pastelw.desktop
desktop-file-validate "$desktop_entry" >"$work/desktop.out" 2>&1 ||
  fail "desktop-file-validate refuses pastelw.desktop: $(cat "$work/desktop.out")"
grep -qE '^Exec=pastelw( |$)' "$desktop_entry" || fail "pastelw.desktop does not start pastelw"

# --- Every shared library an installed program links names its package among the dependencies ---
depends_names=$(sed 's/ *([^)]*)//g; s/ *| */\n/g; s/, */\n/g' <<<"$depends")
libraries=$(ldconfig -p)
needed=$(for exe in "$root"/usr/bin/*; do objdump -p "$exe" | awk '$1 == "NEEDED" {print $2}'; done | sort -u)
for lib in $needed; do
  path=$(awk -v lib="$lib" '$1 == lib && !found {print $NF; found = 1}' <<<"$libraries")
  owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null || true)
  owner=${owner%%:*}
  if [[ -z $owner ]]; then
    fail "no installed package holds $lib, which the programs link"
  elif ! grep -qxF "$owner" <<<"$depends_names"; then
    fail "Depends lacks $owner, whose $lib the programs link: '$depends'"
  fi
done

# --- Run as the unprivileged user ---------------------------------------------------------------
chmod 555 "$root/usr/bin"
home=$work/home
src=$work/src
mkdir -p "$home" "$src"
cp "$source_dir/samples/shapes.pas" "$source_dir/samples/ledger.pas" "$src/"
give_to_user "$home" "$src"
run() { as_user env -i PATH=/usr/bin:/bin HOME="$home" ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} "$@"; }
pastel=$root/usr/bin/pastel
config=$home/.config/pastel
state=$home/.local/state/pastel

version=$(run "$pastel" --version) || fail "--version exits with status $?"
[[ $version =~ ^pastel\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed '$version'"

status=0
listed=$(run "$pastel" --check "$src/shapes.pas") || status=$?
((status == 1)) || fail "--check on an unformatted sample: status $status, expected 1"
[[ $listed == "$src/shapes.pas" ]] || fail "--check listed '$listed'"

# The program's own preferences come from the config directory.
[[ -d $config && -d $state ]] || fail "the config and state directories were not made"
run "$root/usr/bin/pastelprefs" "$config/PASTEL.INI" indent=7 >/dev/null || fail "pastelprefs could not write $config"
filtered=$(printf 'program p;\nbegin\nx:=1\nend.\n' | run "$pastel" -) || fail "the filter exits with status $?"
grep -q '^       x := 1' <<<"$filtered" || fail "the filter did not use $config/PASTEL.INI (indent=7): $filtered"
rm -f "$config/PASTEL.INI"

before=$(cat "$src/ledger.pas")
run "$pastel" "$src/*.pas" /B /S >"$work/batch.out" 2>&1 || fail "the batch exits with status $?"
[[ -f $state/PASTEL.LOG ]] || fail "no PASTEL.LOG in $state"
grep -qF "ledger.pas" "$state/PASTEL.LOG" 2>/dev/null || fail "the log does not name ledger.pas"
[[ $(cat "$src/ledger.pas") != "$before" ]] || fail "the batch did not reformat ledger.pas"
[[ -f $src/$(backup_name ledger.pas) ]] || fail "the batch kept no backup of ledger.pas"

# With the XDG variables set, the side files follow them.
xdg=$work/xdg
mkdir -p "$xdg"
give_to_user "$xdg"
xdg_run() { run XDG_CONFIG_HOME="$xdg/config" XDG_STATE_HOME="$xdg/state" "$@"; }
xdg_run "$pastel" --version >/dev/null || fail "--version with XDG variables exits with status $?"
[[ -d $xdg/config/pastel && -d $xdg/state/pastel ]] ||
  fail "no pastel directories under XDG_CONFIG_HOME and XDG_STATE_HOME"
xdg_run "$root/usr/bin/pastelprefs" "$xdg/config/pastel/PASTEL.INI" indent=5 >/dev/null ||
  fail "pastelprefs could not write $xdg/config/pastel"
filtered=$(printf 'program p;\nbegin\nx:=1\nend.\n' | xdg_run "$pastel" -) ||
  fail "the filter exits with status $?"
grep -q '^     x := 1' <<<"$filtered" ||
  fail "the filter did not use \$XDG_CONFIG_HOME/pastel/PASTEL.INI (indent=5): $filtered"
cp "$source_dir/samples/shapes.pas" "$src/again.pas"
give_to_user "$src"
xdg_run "$pastel" "$src/again.pas" /B /S >"$work/xdg-batch.out" 2>&1 ||
  fail "the batch with XDG variables exits with status $?"
grep -qF "again.pas" "$xdg/state/pastel/PASTEL.LOG" 2>/dev/null ||
  fail "no log naming again.pas in \$XDG_STATE_HOME/pastel"

leftover=$(find "$root/usr/bin" -name 'PASTEL.*')
[[ -z $leftover ]] || fail "side files beside the installed program: $leftover"

if ((failures > 0)); then
  echo "package: $failures failure(s)" >&2
  exit 1
fi
echo "package: $(basename "$deb") (Depends: $depends) installs and runs as an unprivileged user"
