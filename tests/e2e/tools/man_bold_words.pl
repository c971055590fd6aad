#!/usr/bin/perl
# Prints the bold words of a manual page in order, one per line: what
# .B, .BR, .BI, .IB, .RB and \fB...\fR mark, without the section titles.
use strict; use warnings;
my (@titles, @bold);
sub args { my $s = shift; my @a; while ($s =~ /\G\s*(?:"((?:[^"]|"")*)"|(\S+))/gc) { push @a, defined $1 ? $1 : $2 } @a }
while (my $line = <>) {
  chomp $line;
  if ($line =~ /^\.SH\s+(.*)/) { push @titles, $1; next }
  if ($line =~ /^\.(B|BR|BI|IB|RB)\s+(.*)/) {
    my ($m, @a) = ($1, args($2));
    for my $i (0 .. $#a) {
      my $bold = $m eq 'B' || (($m eq 'BR' || $m eq 'BI') && $i % 2 == 0) || (($m eq 'IB' || $m eq 'RB') && $i % 2 == 1);
      push @bold, $a[$i] if $bold;
    }
  }
  push @bold, $1 while $line =~ /\\fB(.*?)\\f[RPI]/g;
}
my %title = map { $_ => 1 } @titles;
# Inline font changes inside a bold argument belong to the markup, not to the word.
for (@bold) { s/\\f[BRPI]//g; s/\s+$//; print "$_\n" if length && !$title{$_} }
