# A sales report: records sorted by amount, formatted line by line and joined into one text;
# grouped by region and product, the groups sorted by their totals (see report.qel).
use strict;
use warnings;

my $RECORD_COUNT = 80000;
my $seed = 99;
sub rnd {
    my $hi = int($seed / 127773);
    my $lo = $seed % 127773;
    $seed = 16807 * $lo - 2836 * $hi;
    $seed += 2147483647 if $seed <= 0;
    return $seed;
}

sub by_amount { $b->{amount} <=> $a->{amount} || $a->{id} <=> $b->{id} }
sub by_total { $b->{total} <=> $a->{total} || $a->{key} <=> $b->{key} }

my @regions = qw(north south east west central coast hills plains);
my @products = qw(apples pears plums cherries grapes melons lemons limes figs dates kiwis mangos);
my @groups = map { {key => $_, count => 0, total => 0} } 0 .. 95;
my @records;
my $grand = 0;
for my $i (1 .. $RECORD_COUNT) {
    my $r = {id => $i};
    $r->{region} = rnd() % 8;
    $r->{product} = rnd() % 12;
    $r->{quantity} = 1 + rnd() % 20;
    $r->{price} = 50 + rnd() % 2950;
    $r->{amount} = $r->{quantity} * $r->{price};
    push @records, $r;
    my $g = $groups[$r->{region} * 12 + $r->{product}];
    $g->{count}++;
    $g->{total} += $r->{amount};
    $grand += $r->{amount};
}

@records = sort by_amount @records;
my @lines;
for my $r (@records) {
    push @lines, sprintf("%06d %-8s %-9s %3d x %4d.%02d = %7d.%02d\n", $r->{id}, $regions[$r->{region}],
        $products[$r->{product}], $r->{quantity}, int($r->{price} / 100), $r->{price} % 100,
        int($r->{amount} / 100), $r->{amount} % 100);
}
my $report = join("", @lines);
printf "report of %d lines, %d characters; the first three and the last:\n", $RECORD_COUNT, length($report);
my $at = 0;
for (1 .. 3) {
    my $end = index($report, "\n", $at);
    print substr($report, $at, $end + 1 - $at);
    $at = $end + 1;
}
print $lines[-1];

@groups = sort by_total @groups;
my $table = "";
for my $g (@groups) {
    next if $g->{count} == 0;
    $table .= sprintf("%-8s %-9s %5d %10d.%02d\n", $regions[int($g->{key} / 12)], $products[$g->{key} % 12],
        $g->{count}, int($g->{total} / 100), $g->{total} % 100);
}
print $table;
printf "total %d.%02d\n", int($grand / 100), $grand % 100;
