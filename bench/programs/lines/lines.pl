# Reading and splitting lines: the file named by the first argument (made by gen.qel) read
# line by line, each line split into its fields, the numbers converted; per city the lines,
# quantities and amounts are summed, the tags of the last field split again and counted
# (see lines.qel).
use strict;
use warnings;

sub find {
    my ($names, $name) = @_;
    for my $i (0 .. $#$names) {
        return $i if $names->[$i] eq $name;
    }
    push @$names, $name;
    return $#$names;
}

my ($lines, $longest, $id_sum) = (0, 0, 0);
my (@cities, @city_lines, @quantities, @amounts, @tag_names, @tag_counts);
open(my $f, "<", $ARGV[0]) or die "cannot open $ARGV[0]\n";
while (my $line = <$f>) {
    chomp $line;
    $lines++;
    my @fields = split /,/, $line;
    $id_sum = ($id_sum + $fields[0]) % 1000003;
    $longest = length($fields[1]) if length($fields[1]) > $longest;
    my $c = find(\@cities, $fields[2]);
    if ($c == @city_lines) {
        push @city_lines, 0;
        push @quantities, 0;
        push @amounts, 0;
    }
    my ($quantity, $price) = ($fields[3] + 0, $fields[4] + 0);
    $city_lines[$c]++;
    $quantities[$c] += $quantity;
    $amounts[$c] += $quantity * $price;
    for my $tag (split /;/, $fields[5]) {
        my $t = find(\@tag_names, $tag);
        push @tag_counts, 0 if $t == @tag_counts;
        $tag_counts[$t]++;
    }
}
close($f);
printf "%d lines, longest name %d, id checksum %d\n", $lines, $longest, $id_sum;
for my $c (0 .. $#cities) {
    printf "%-8s %6d lines %8d items %11d.%02d\n", $cities[$c], $city_lines[$c], $quantities[$c],
        int($amounts[$c] / 100), $amounts[$c] % 100;
}
printf "%-6s %d\n", $tag_names[$_], $tag_counts[$_] for 0 .. $#tag_names;
