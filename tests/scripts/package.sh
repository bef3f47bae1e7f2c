#!/usr/bin/env bash
# The Debian packages: `cpack -G DEB` from the build makes three, pastel (the batch, the modern
# command line and the helper programs), pastel-text (the text-mode interface) and pastelw (the
# windowed interface). Each is checked by lintian (-I -E --pedantic: no error, and no warning
# but those the README's "Installing" names with their reason), holds what it should and depends
# on the libraries its own programs link and no others (pastel on the C library alone, no
# FINAL CUT, no Qt); the man pages (compressed, clean for groff, the usual sections, the side
# files and every option --help lists), the desktop entry (desktop-file-validate, its icon
# installed) and the AppStream metainfo (appstreamcli validate) pass their checks. The three
# are unpacked into a scratch root (dpkg-deb -x), where every program is found, and pastel-text
# depends on the pastel of its own version.
#
# The installed pastel then runs as an unprivileged user, whose program directory is not
# writable: --version, --check on a sample, the preferences taken from the user's config
# directory, and a /B batch whose log lands in the user's state directory (and nothing beside
# the program); the same with XDG_CONFIG_HOME and XDG_STATE_HOME set; with HOME=/nonexistent
# and with HOME unset the batch fails with status 2 and leaves nothing in /tmp. As root, the
# unpacked programs are also run from a system directory (/usr/local/bin, bound there in a
# mount namespace of their own): the side files go to the home, not beside the program.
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
for tool in cpack dpkg-deb dpkg-shlibdeps groff desktop-file-validate lintian appstreamcli; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/setup.sh installs it)"
done

unprivileged_work pastel-package

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# --- Build and inspect the packages ------------------------------------------------------------
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.out" 2>&1 ||
  { cat "$work/cpack.out" >&2; die "cpack failed"; }
declare -A deb=()
for package in pastel pastel-text pastelw; do
  deb[$package]=$(find "$work/pkg" -maxdepth 1 -name "${package}_*.deb" | head -n 1)
  [[ -n ${deb[$package]} ]] || die "cpack made no ${package}_*.deb"
done

# What each package must hold.
declare -A holds=(
  [pastel]="./usr/bin/pastel ./usr/bin/pastelcheck ./usr/bin/pastelprefs ./usr/bin/pastelfmt
    ./usr/share/man/man1/pastel.1.gz ./usr/share/man/man1/pastelcheck.1.gz
    ./usr/share/man/man1/pastelprefs.1.gz ./usr/share/man/man1/pastelfmt.1.gz
    ./usr/share/bash-completion/completions/pastel
    ./usr/share/doc/pastel/copyright ./usr/share/doc/pastel/changelog.gz"
  [pastel-text]="./usr/bin/pastel-text ./usr/share/man/man1/pastel-text.1.gz
    ./usr/share/doc/pastel-text/copyright ./usr/share/doc/pastel-text/changelog.gz"
  [pastelw]="./usr/bin/pastelw ./usr/share/man/man1/pastelw.1.gz
    ./usr/share/applications/pastelw.desktop ./usr/share/icons/hicolor/scalable/apps/pastelw.svg
    ./usr/share/metainfo/org.pastelformatter.pastelw.metainfo.xml
    ./usr/share/doc/pastelw/copyright ./usr/share/doc/pastelw/changelog.gz"
)
# Libraries a package must not pull in (as extended regular expressions over Depends).
declare -A never=(
  [pastel]='libfinal|libqt6|qt6|libgpm|libgit2|libx'
  [pastel-text]='libqt6|qt6'
  [pastelw]='libfinal|libgpm'
)
declare -A must=(
  [pastel]='libc6 \(>='
  [pastel-text]='libfinal.*pastel \(= |pastel \(= .*libfinal'
  [pastelw]='libqt6'
)

# Lintian warnings the README's "Installing" names, with its reason.
allowed_warnings=$(sed -n 's/^- lintian: `\([a-z0-9-]*\)`.*/\1/p' "$source_dir/README.md")
libraries=$(ldconfig -p)
root=$work/root
for package in pastel pastel-text pastelw; do
  file=${deb[$package]}
  depends=$(dpkg-deb -f "$file" Depends)
  [[ $depends =~ ${must[$package]} ]] || fail "$package: Depends lacks /${must[$package]}/: '$depends'"
  [[ ! $depends =~ ${never[$package]} ]] || fail "$package: Depends names a library it does not use: '$depends'"
  maintainer=$(dpkg-deb -f "$file" Maintainer)
  [[ $maintainer =~ ^[^@\<]+\ \<[^@\>]+@[a-z0-9.-]+\.[a-z]+\>$ && $maintainer != *localhost* ]] ||
    fail "$package: Maintainer '$maintainer' is no real address"

  contents=$(dpkg-deb -c "$file" | awk '{print $NF}')
  for path in ${holds[$package]}; do
    grep -qxF "$path" <<<"$contents" || fail "$package lacks $path"
  done
  # Every program the package holds has its man page there.
  for program in $(grep -E '^\./usr/bin/.' <<<"$contents" | sed 's|^\./usr/bin/||'); do
    grep -qxF "./usr/share/man/man1/$program.1.gz" <<<"$contents" || fail "$package: $program has no man page"
  done

  # lintian: no error, and only the warnings the README explains.
  lintian -I -E --pedantic --allow-root --no-tag-display-limit "$file" >"$work/lintian-$package.out" 2>&1 || true
  while read -r kind _ tag _; do
    case $kind in
      E:) fail "$package: lintian error $tag ($(grep -F " $tag" "$work/lintian-$package.out" | head -n 1))" ;;
      W:) grep -qxF "$tag" <<<"$allowed_warnings" ||
        fail "$package: lintian warning $tag, not explained in the README ($(grep -F " $tag" "$work/lintian-$package.out" | head -n 1))" ;;
    esac
  done <"$work/lintian-$package.out"

  dpkg-deb -x "$file" "$root"

  # Every shared library a program of the package links names its package among its dependencies.
  depends_names=$(sed 's/ *([^)]*)//g; s/ *| */\n/g; s/, */\n/g' <<<"$depends")
  needed=$(for exe in $(grep -E '^\./usr/bin/.' <<<"$contents"); do
    objdump -p "$root/$exe" | awk '$1 == "NEEDED" {print $2}'
  done | sort -u)
  for lib in $needed; do
    path=$(awk -v lib="$lib" '$1 == lib && !found {print $NF; found = 1}' <<<"$libraries")
    owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null || true)
    owner=${owner%%:*}
    if [[ -z $owner ]]; then
      fail "$package: no installed package holds $lib, which its programs link"
    elif ! grep -qxF "$owner" <<<"$depends_names"; then
      fail "$package: Depends lacks $owner, whose $lib its programs link: '$depends'"
    fi
  done
done

# --- The packages' dependencies on each other: pastel-text needs the pastel of its version -------
version=$(dpkg-deb -f "${deb[pastel]}" Version)
[[ $(dpkg-deb -f "${deb[pastel-text]}" Depends) == *"pastel (= $version)"* ]] ||
  fail "pastel-text does not depend on pastel (= $version)"
for package in pastel pastelw; do
  [[ ! $(dpkg-deb -f "${deb[$package]}" Depends) =~ (^|, )pastel ]] || fail "$package depends on another pastel package"
done
for program in pastel pastel-text pastelw pastelcheck pastelprefs pastelfmt; do
  [[ -x $root/usr/bin/$program ]] || fail "the unpacked packages hold no program $program"
done

# --- The man pages: clean for groff, the sections a reader looks for, every option of --help ----
for page in pastel pastelw; do
  man_source=$(zcat "$root/usr/share/man/man1/$page.1.gz")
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
for page in pastel-text pastelcheck pastelprefs pastelfmt; do
  man_source=$(zcat "$root/usr/share/man/man1/$page.1.gz")
  warnings=$(groff -man -ww -z 2>&1 <<<"$man_source") || fail "groff cannot read $page.1"
  [[ -z $warnings ]] || fail "groff warns about $page.1: $warnings"
  for section in NAME SYNOPSIS DESCRIPTION "SEE ALSO"; do
    grep -qx "\.SH $section" <<<"$man_source" || fail "$page.1 has no $section section"
  done
done

# --- The desktop entry, its icon and the AppStream metainfo --------------------------------------
desktop_entry=$root/usr/share/applications/pastelw.desktop
desktop-file-validate "$desktop_entry" >"$work/desktop.out" 2>&1 ||
  fail "desktop-file-validate refuses pastelw.desktop: $(cat "$work/desktop.out")"
grep -qE '^Exec=pastelw( |$)' "$desktop_entry" || fail "pastelw.desktop does not start pastelw"
icon=$(sed -n 's/^Icon=//p' "$desktop_entry")
[[ -n $icon ]] || fail "pastelw.desktop has no Icon="
[[ -n $(find "$root/usr/share/icons/hicolor" -name "$icon.*" 2>/dev/null) ]] ||
  fail "the icon $icon of pastelw.desktop is not installed"
metainfo=$root/usr/share/metainfo/org.pastelformatter.pastelw.metainfo.xml
appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.out" 2>&1 ||
  fail "appstreamcli validate refuses the metainfo: $(cat "$work/appstream.out")"
grep -qF '<launchable type="desktop-id">pastelw.desktop</launchable>' "$metainfo" ||
  fail "the metainfo does not launch pastelw.desktop"

# --- bash completion: the installed file completes the options and the --set fields ------------
completion=$(PATH=$root/usr/bin:$PATH bash -c '
  source "$1"
  COMP_WORDS=(pastel --ch); COMP_CWORD=1; _pastel; echo "${COMPREPLY[*]}"
  COMP_WORDS=(pastel --set inde); COMP_CWORD=2; _pastel; echo "${COMPREPLY[*]}"
  complete -p pastel' _ "$root/usr/share/bash-completion/completions/pastel" 2>&1) || true
[[ $completion == $'--check\nindent=\ncomplete -F _pastel pastel' ]] ||
  fail "the bash completion completes: $(printf %q "$completion")"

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

# Without a home to keep the log in, the batch fails (status 2) and does nothing; no side file
# lands in /tmp or beside the program. HOME unset leads to the password database's home, which
# for nobody does not exist either (as any other user, HOME=/nonexistent stands in for it).
cp "$source_dir/samples/shapes.pas" "$src/homeless.pas"
give_to_user "$src"
homeless_before=$(cat "$src/homeless.pas")
# (Other tests may run meanwhile and keep side files of their own in /tmp: only the place the
# program once fell back to is looked at.)
tmp_was_clean=1
[[ ! -e /tmp/.config/pastel && ! -e /tmp/.local/state/pastel ]] || tmp_was_clean=0
homes=("HOME=/nonexistent")
if (($(id -u) == 0)); then homes+=("-u HOME"); fi
for home_setting in "${homes[@]}"; do
  status=0
  # shellcheck disable=SC2086 # the setting is one env argument or two
  as_user env -i PATH=/usr/bin:/bin HOME="$home" ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} \
    env $home_setting "$pastel" "$src/homeless.pas" /B >"$work/homeless.out" 2>&1 || status=$?
  ((status == 2)) || fail "$home_setting: the batch without a log exits with status $status, expected 2"
  grep -q '^Cannot open Log File, IOResult = ' "$work/homeless.out" ||
    fail "$home_setting: the batch did not say it cannot open its log: $(cat "$work/homeless.out")"
  [[ $(cat "$src/homeless.pas") == "$homeless_before" ]] || fail "$home_setting: the batch changed homeless.pas"
done
if ((tmp_was_clean)); then
  [[ ! -e /tmp/.config/pastel && ! -e /tmp/.local/state/pastel ]] || fail "side file directories in /tmp"
else
  echo "package: /tmp/.config/pastel or /tmp/.local/state/pastel was there before: not looked at"
fi

# Run as root from a system directory that root may write, the program still keeps its side
# files in the home: the unpacked programs are bound over /usr/local/bin in a mount namespace of
# their own.
if (($(id -u) == 0)) && command -v unshare >/dev/null && unshare --mount true 2>/dev/null; then
  root_home=$work/root-home
  mkdir -p "$root_home"
  cp "$source_dir/samples/shapes.pas" "$src/asroot.pas"
  chmod 755 "$root/usr/bin"
  status=0
  unshare --mount bash -c 'mount --make-rprivate / && mount --bind "$1" /usr/local/bin &&
      exec env -i PATH=/usr/bin:/bin HOME="$2" /usr/local/bin/pastel "$3" /B /S' \
    _ "$root/usr/bin" "$root_home" "$src/asroot.pas" >"$work/asroot.out" 2>&1 || status=$?
  chmod 555 "$root/usr/bin"
  ((status == 0)) || fail "the batch as root from /usr/local/bin exits with status $status: $(cat "$work/asroot.out")"
  grep -qF "asroot.pas" "$root_home/.local/state/pastel/PASTEL.LOG" 2>/dev/null ||
    fail "as root from /usr/local/bin, no log naming asroot.pas in the home's state directory"
else
  echo "package: the run as root from a system directory is skipped (needs root and unshare --mount)"
fi

leftover=$(find "$root/usr/bin" -name 'PASTEL.*')
[[ -z $leftover ]] || fail "side files beside the installed program: $leftover"

if ((failures > 0)); then
  echo "package: $failures failure(s)" >&2
  exit 1
fi
for package in pastel pastel-text pastelw; do
  echo "package: $(basename "${deb[$package]}") (Depends: $(dpkg-deb -f "${deb[$package]}" Depends))"
done
echo "package: lintian and appstreamcli pass, the packages unpack and run as an unprivileged user"
