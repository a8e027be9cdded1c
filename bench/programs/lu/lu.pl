# LU decomposition with partial pivoting of float matrices in two-dimensional arrays, and the
# solution of A x = b (see lu.qel).
use strict;
use warnings;
use POSIX qw(floor);

my ($MATRICES, $SIZE) = (20, 120);
my $seed = 4242;
sub rnd {
    my $hi = int($seed / 127773);
    my $lo = $seed % 127773;
    $seed = 16807 * $lo - 2836 * $hi;
    $seed += 2147483647 if $seed <= 0;
    return $seed;
}

sub make_system {
    my ($a, $b, $want, $n) = @_;
    for my $j (0 .. $n - 1) {
        my $sum = 0;
        for my $i (0 .. $n - 1) {
            next if $i == $j;
            my $v = rnd() % 21 - 10;
            $a->[$i][$j] = $v;
            $sum += abs($v);
        }
        $a->[$j][$j] = $sum + 1 + rnd() % 10;
    }
    $want->[$_] = rnd() % 19 - 9 for 0 .. $n - 1;
    for my $i (0 .. $n - 1) {
        my $s = 0;
        $s += $a->[$i][$_] * $want->[$_] for 0 .. $n - 1;
        $b->[$i] = $s;
    }
    for (my $i = $n - 1; $i > 0; $i--) {
        my $k = rnd() % ($i + 1);
        for my $j (0 .. $n - 1) {
            my $t = $a->[$i][$j];
            $a->[$i][$j] = $a->[$k][$j];
            $a->[$k][$j] = $t;
        }
        @$b[$i, $k] = @$b[$k, $i];
    }
}

sub decompose {
    my ($a, $b, $n) = @_;
    my $swaps = 0;
    for my $k (0 .. $n - 1) {
        my $p = $k;
        my $largest = abs($a->[$k][$k]);
        for my $i ($k + 1 .. $n - 1) {
            if (abs($a->[$i][$k]) > $largest) {
                $largest = abs($a->[$i][$k]);
                $p = $i;
            }
        }
        if ($p != $k) {
            for my $j (0 .. $n - 1) {
                my $t = $a->[$k][$j];
                $a->[$k][$j] = $a->[$p][$j];
                $a->[$p][$j] = $t;
            }
            @$b[$k, $p] = @$b[$p, $k];
            $swaps++;
        }
        for my $i ($k + 1 .. $n - 1) {
            my $f = $a->[$i][$k] / $a->[$k][$k];
            $a->[$i][$k] = $f;
            for my $j ($k + 1 .. $n - 1) {
                $a->[$i][$j] -= $f * $a->[$k][$j];
            }
        }
    }
    return $swaps;
}

sub solve {
    my ($a, $b, $x, $n) = @_;
    for my $i (0 .. $n - 1) {
        my $s = $b->[$i];
        $s -= $a->[$i][$_] * $x->[$_] for 0 .. $i - 1;
        $x->[$i] = $s;
    }
    for (my $i = $n - 1; $i >= 0; $i--) {
        my $s = $x->[$i];
        $s -= $a->[$i][$_] * $x->[$_] for $i + 1 .. $n - 1;
        $x->[$i] = $s / $a->[$i][$i];
    }
}

my ($swaps, $checksum, $wrong) = (0, 0, 0);
for my $m (1 .. $MATRICES) {
    my @a = map { [(0.0) x $SIZE] } 1 .. $SIZE;
    my @b = (0.0) x $SIZE;
    my @x = (0.0) x $SIZE;
    my @want;
    make_system(\@a, \@b, \@want, $SIZE);
    $swaps += decompose(\@a, \@b, $SIZE);
    solve(\@a, \@b, \@x, $SIZE);
    for my $i (0 .. $SIZE - 1) {
        my $r = floor($x[$i] + 0.5);
        $wrong++ if $r != $want[$i];
        $checksum = ($checksum * 7 + $r + 9) % 1000003;
    }
}
printf "%d matrices of %d x %d: %d row exchanges, checksum %d, %d wrong\n",
    $MATRICES, $SIZE, $SIZE, $swaps, $checksum, $wrong;
