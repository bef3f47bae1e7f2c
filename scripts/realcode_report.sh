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

# mode_switch SOURCE: the mode the source switches to with {$mode ...}, in its own text or in a
# file it includes (looked up beside it; ".inc" added to a name without an extension, as the
# compiler does), in lower case; nothing when it switches to none.
mode_switch() {
  perl -e '
    sub slurp { my ($p) = @_; open(my $f, "<:raw", $p) or return undef; local $/; return scalar <$f>; }
    sub mode_of { my ($t) = @_; return $t =~ /\{\$mode\s*(\w+)/i ? lc $1 : undef; }
    my ($src) = @ARGV;
    (my $dir = $src) =~ s{/[^/]*$}{};
    my $text = slurp($src) // exit;
    my $mode = mode_of($text);
    while (!defined $mode && $text =~ /\{\$(?:i|include)\s+([^\s}]+)\s*\}/ig) {
      my $name = $1;
      next if $name =~ /^[-+%]/;
      $name .= ".inc" unless $name =~ /\./;
      my $inc = slurp("$dir/$name");
      $mode = mode_of($inc) if defined $inc;
    }
    print $mode if defined $mode;' "$1"
}

# conditional_above SOURCE LINE: the nearest directive of conditional compilation ({$ifdef},
# {$else}, {$endif} ...) at most 60 lines above the given line, as "{$ELSE} at line N": the
# formatter reads every branch of conditional code, which can leave a routine with two bodies or a
# block with two ends, or hold code of another dialect, while the compiler reads one branch.
conditional_above() {
  perl -e '
    my ($src, $at) = @ARGV;
    open(my $f, "<", $src) or exit;
    my ($found, $n) = ("", 0);
    while (my $line = <$f>) {
      last if ++$n > $at;
      $found = "$1 at line $n" if $n > $at - 60 && $line =~ /(\{\$(?:if|ifdef|ifndef|ifopt|else|elseif|endif|ifend)\b[^}]*\})/i;
    }
    print $found;' "$1" "$2"
}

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
  mode=$(mode_switch "$src")
  if fpc_tp_compile "$out/$(basename "$src")" "$out" "$(dirname "$src")"; then
    if [[ -n $mode ]]; then
      echo "  $rel [${sets% }]: compiles, but the source (or a file it includes) switches to {\$mode $mode}"
    else
      tp_ok=$((tp_ok + 1))
      at=$(grep -h -F "$rel: Abort at line " "$work"/*/aborted.txt | head -n 1 | sed 's/.*: Abort at line \([0-9]*\)\..*/\1/')
      hint=$(conditional_above "$src" "${at:-0}")
      echo "  $rel [${sets% }]: COMPILES in TP mode -- look at this abort (line $at${hint:+; conditional code above it: $hint})"
    fi
  else
    tp_no=$((tp_no + 1))
    echo "  $rel [${sets% }]: not TP: $(first_fpc_error "$out/fpc.log")"
  fi
done <"$work/aborted.all"
echo "aborted units and programs that compile in TP mode (no mode switch): $tp_ok, that do not compile: $tp_no"
echo "scratch folder: $work"
exit "$status"
