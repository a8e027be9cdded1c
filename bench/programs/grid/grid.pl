# Float grids: dense matrix products in two-dimensional arrays, then a Gauss-Seidel iteration
# for the steady temperature of a plate (see grid.qel).
use strict;
use warnings;

my ($SIZE, $PLATE, $SWEEPS) = (128, 150, 240);
my $seed = 99991;
sub rnd {
    my $hi = int($seed / 127773);
    my $lo = $seed % 127773;
    $seed = 16807 * $lo - 2836 * $hi;
    $seed += 2147483647 if $seed <= 0;
    return $seed;
}

sub fill {
    my ($n) = @_;
    my @m;
    for my $i (0 .. $n - 1) {
        $m[$i][$_] = 0.0 + (rnd() % 17 - 8) for 0 .. $n - 1;
    }
    return \@m;
}

sub multiply {
    my ($a, $b, $n) = @_;
    my @c;
    for my $i (0 .. $n - 1) {
        my $ai = $a->[$i];
        for my $j (0 .. $n - 1) {
            my $s = 0.0;
            $s += $ai->[$_] * $b->[$_][$j] for 0 .. $n - 1;
            $c[$i][$j] = $s;
        }
    }
    return \@c;
}

sub checksum {
    my ($m, $n) = @_;
    my $check = 0;
    for my $i (0 .. $n - 1) {
        for my $j (0 .. $n - 1) {
            $check = ($check * 31 + int($m->[$i][$j]) + 5000000) % 1000003;
        }
    }
    return $check;
}

sub trace {
    my ($m, $n) = @_;
    my $t = 0.0;
    $t += $m->[$_][$_] for 0 .. $n - 1;
    return $t;
}

my $a = fill($SIZE);
my $b = fill($SIZE);
my $c = multiply($a, $b, $SIZE);
my $d = multiply($c, $a, $SIZE);
printf "C = A B: checksum %d, trace %.0f\n", checksum($c, $SIZE), trace($c, $SIZE);
printf "D = C A: checksum %d, trace %.0f\n", checksum($d, $SIZE), trace($d, $SIZE);

my (@u, @f);
for my $i (0 .. $PLATE - 1) {
    $u[$i] = [(0.0) x $PLATE];
    $f[$i] = [(0.0) x $PLATE];
}
$u[0][$_] = 100.0 for 0 .. $PLATE - 1;
for (1 .. 60) {
    my $i = 1 + rnd() % ($PLATE - 2);
    my $j = 1 + rnd() % ($PLATE - 2);
    $f[$i][$j] = 0.5 * (1 + rnd() % 20);
}
for my $sweep (1 .. $SWEEPS) {
    my $change = 0.0;
    for my $i (1 .. $PLATE - 2) {
        my ($up, $row, $down, $fi) = ($u[$i - 1], $u[$i], $u[$i + 1], $f[$i]);
        for my $j (1 .. $PLATE - 2) {
            my $old = $row->[$j];
            my $v = ($up->[$j] + $down->[$j] + $row->[$j - 1] + $row->[$j + 1] + $fi->[$j]) * 0.25;
            $row->[$j] = $v;
            $change = abs($v - $old) if abs($v - $old) > $change;
        }
    }
    printf "sweep %3d: u(10,75) %.3f u(75,75) %.3f u(120,30) %.3f\n", $sweep, $u[10][75],
        $u[75][75], $u[120][30] if $sweep % 60 == 0;
}
my $hot = 0;
for my $i (1 .. $PLATE - 2) {
    for my $j (1 .. $PLATE - 2) {
        $hot++ if $u[$i][$j] > 10.0;
    }
}
printf "%d inner points above 10 degrees\n", $hot;
