#!/usr/bin/perl
# Sorts the differences between a first and a second formatting run into kinds, so that the
# real-code report can say why a file changed on its second run.
#
# Reads lines "first<TAB>second<TAB>label" on standard input; prints "label<TAB>kinds" per pair,
# the kinds with the number of diff hunks of each, and finally "total<TAB>kind files, ...".
# Kinds, per diff hunk:
#   comment re-indented     only the indentation of comment lines changed: a comment that a
#                           wrap put on a continuation line starts its own line next time, or a
#                           comment that lost its code line moved to the indentation in force
#   code re-indented        only the indentation of code lines changed
#   blank lines added       / removed: only blank lines (or lines of blanks) came or went
#   blank line re-indented  a line of blanks changed its length
#   line breaks moved       the same text, broken into lines at other places
#   text moved              lines exchanged across hunks (the text of the hunk differs)
# "(+ blank lines)" marks a re-indentation hunk that also added or removed blank lines.
use strict;
use warnings;

sub trim { my ($s) = @_; $s =~ s/\r$//; $s =~ s/^\s+//; $s =~ s/\s+$//; return $s; }
sub is_comment { my ($s) = @_; return $s =~ /^(\{|\(\*|\/\/)/ || $s =~ /(\}|\*\))$/; }

sub kind_of {
  my ($old, $new) = @_;
  my @o = map { trim($_) } @$old;
  my @n = map { trim($_) } @$new;
  my @ot = grep { $_ ne '' } @o;
  my @nt = grep { $_ ne '' } @n;
  if (!@ot && !@nt) {
    return 'blank line re-indented' if @o == @n;
    return @n > @o ? 'blank lines added' : 'blank lines removed';
  }
  if (join("\n", @ot) eq join("\n", @nt)) {
    my $kind = (@ot == grep { is_comment($_) } @ot) ? 'comment re-indented' : 'code re-indented';
    $kind .= ' (+ blank lines)' if @o != @n;
    return $kind;
  }
  my $x = join('', @o);
  my $y = join('', @n);
  s/\s+//g for $x, $y;
  return $x eq $y ? 'line breaks moved' : 'text moved';
}

my %files_per_kind;
while (my $row = <STDIN>) {
  chomp $row;
  my ($first, $second, $label) = split /\t/, $row;
  open(my $diff, '-|', 'diff', $first, $second) or die "diff: $!";
  my (@old, @new, %hunks);
  my $flush = sub {
    $hunks{ kind_of(\@old, \@new) }++ if @old || @new;
    @old = ();
    @new = ();
  };
  while (my $d = <$diff>) {
    chomp $d;
    if ($d =~ /^\d/) { $flush->(); }
    elsif ($d =~ /^< (.*)$/s) { push @old, $1; }
    elsif ($d =~ /^> (.*)$/s) { push @new, $1; }
  }
  close($diff);
  $flush->();
  print "$label\t", join(', ', map { "$_ x$hunks{$_}" } sort keys %hunks), "\n";
  $files_per_kind{$_}++ for keys %hunks;
}
print "total\t", join(', ', map { "$_ $files_per_kind{$_}" } sort keys %files_per_kind), "\n";
