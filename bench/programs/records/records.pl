# Records: comma-separated lines generated, split and aggregated per department and month in
# integer cents (see records.qel).
use strict;
use warnings;

my ($RECORDS, $NDEPT) = (120000, 8);
my $seed = 777;
sub rnd {
    my $hi = int($seed / 127773);
    my $lo = $seed % 127773;
    $seed = 16807 * $lo - 2836 * $hi;
    $seed += 2147483647 if $seed <= 0;
    return $seed;
}

my @depts = qw(sales support research legal finance marketing operations hr);
my @syll = qw(ka to mi ra ne so lu vi de po);

sub make_name {
    my $k = 2 + rnd() % 3;
    my $name = '';
    $name .= $syll[rnd() % 10] for 1 .. $k;
    return ucfirst $name;
}

sub find_dept {
    my ($dept) = @_;
    for my $d (0 .. $NDEPT - 1) {
        return $d if $depts[$d] eq $dept;
    }
    return -1;
}

my @rec;
for my $i (0 .. $RECORDS - 1) {
    my $name = make_name();
    my $dept = rnd() % $NDEPT;
    my $year = 2015 + rnd() % 8;
    my $month = 1 + rnd() % 12;
    my $day = 1 + rnd() % 28;
    my $qty = 1 + rnd() % 50;
    my $whole = rnd() % 60;
    my $cents = rnd() % 100;
    push @rec, sprintf("%d,%s,%s,%04d-%02d-%02d,%d,%d.%02d", 100000 + $i, $name, $depts[$dept],
        $year, $month, $day, $qty, $whole, $cents);
}

my (@count, @items, @euros, @rest, @best, @bestid, @monthly);
for my $d (0 .. $NDEPT - 1) {
    ($count[$d], $items[$d], $euros[$d], $rest[$d], $best[$d], $bestid[$d]) = (0, 0, 0, 0, -1, 0);
    $monthly[$d] = [(0) x 13];
}
my ($namechars, $leapdays, $bad) = (0, 0, 0);
for my $line (@rec) {
    my ($id, $name, $dept, $date, $qty, $price) = split /,/, $line;
    my ($year, $month, $day) = $date =~ /^(\d+)-(\d+)-(\d+)$/;
    my ($whole, $cents) = $price =~ /^(\d+)\.(\d+)$/;
    my $d = find_dept($dept);
    if (!defined $day || !defined $cents || $d < 0) {
        $bad++;
        next;
    }
    my $amount = $qty * ($whole * 100 + $cents);
    $count[$d]++;
    $items[$d] += $qty;
    $euros[$d] += int($amount / 100);
    $rest[$d] += $amount % 100;
    $monthly[$d][$month] += $amount;
    if ($amount > $best[$d]) {
        $best[$d] = $amount;
        $bestid[$d] = $id;
    }
    $namechars += length $name;
    $leapdays++ if $month == 2 && $day == 28 && $year % 4 == 0;
}

my $check = 0;
for my $d (0 .. $NDEPT - 1) {
    $euros[$d] += int($rest[$d] / 100);
    $rest[$d] %= 100;
    my $mo = $monthly[$d];
    my $top = 1;
    for my $m (2 .. 12) {
        $top = $m if $mo->[$m] > $mo->[$top];
    }
    printf "%-10s %6d records %7d items %9d.%02d  best %d (%d.%02d)  month %2d\n", $depts[$d],
        $count[$d], $items[$d], $euros[$d], $rest[$d], $bestid[$d], int($best[$d] / 100),
        $best[$d] % 100, $top;
    $check = ($check * 7 + $mo->[$_]) % 1000003 for 1 .. 12;
}
printf "%d name characters, %d on 28 February of a leap year, %d bad, checksum %d\n",
    $namechars, $leapdays, $bad, $check;
