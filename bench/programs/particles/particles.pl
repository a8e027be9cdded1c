# Particles: an n-body simulation of 128 bodies under softened gravity, float fields of
# records, leapfrog steps (see particles.qel).
use strict;
use warnings;

my ($BODIES, $STEPS, $EVERY) = (128, 250, 50);
my ($DT, $SOFT) = (0.01, 0.05);
my $seed = 1234567;
sub rnd {
    my $hi = int($seed / 127773);
    my $lo = $seed % 127773;
    $seed = 16807 * $lo - 2836 * $hi;
    $seed += 2147483647 if $seed <= 0;
    return $seed;
}

sub uniform {
    my ($scale) = @_;
    return (rnd() % 2001 - 1000) * $scale / 1000.0;
}

sub accelerate {
    my ($b) = @_;
    for my $p (@$b) {
        $p->{ax} = $p->{ay} = $p->{az} = 0.0;
    }
    for my $i (0 .. $BODIES - 1) {
        my $bi = $b->[$i];
        for my $j ($i + 1 .. $BODIES - 1) {
            my $bj = $b->[$j];
            my $dx = $bj->{x} - $bi->{x};
            my $dy = $bj->{y} - $bi->{y};
            my $dz = $bj->{z} - $bi->{z};
            my $d2 = $dx * $dx + $dy * $dy + $dz * $dz + $SOFT;
            my $inv = 1.0 / ($d2 * sqrt($d2));
            my $fi = $bj->{m} * $inv;
            my $fj = $bi->{m} * $inv;
            $bi->{ax} += $dx * $fi;
            $bi->{ay} += $dy * $fi;
            $bi->{az} += $dz * $fi;
            $bj->{ax} -= $dx * $fj;
            $bj->{ay} -= $dy * $fj;
            $bj->{az} -= $dz * $fj;
        }
    }
}

sub kick {
    my ($b, $h) = @_;
    for my $p (@$b) {
        $p->{vx} += $p->{ax} * $h;
        $p->{vy} += $p->{ay} * $h;
        $p->{vz} += $p->{az} * $h;
    }
}

sub drift {
    my ($b, $h) = @_;
    for my $p (@$b) {
        $p->{x} += $p->{vx} * $h;
        $p->{y} += $p->{vy} * $h;
        $p->{z} += $p->{vz} * $h;
    }
}

sub report {
    my ($b, $step) = @_;
    my ($kinetic, $potential, $spread) = (0.0, 0.0, 0.0);
    for my $i (0 .. $BODIES - 1) {
        my $p = $b->[$i];
        $kinetic += 0.5 * $p->{m} * ($p->{vx} * $p->{vx} + $p->{vy} * $p->{vy} + $p->{vz} * $p->{vz});
        $spread += sqrt($p->{x} * $p->{x} + $p->{y} * $p->{y} + $p->{z} * $p->{z});
        for my $j ($i + 1 .. $BODIES - 1) {
            my $q = $b->[$j];
            my $dx = $q->{x} - $p->{x};
            my $dy = $q->{y} - $p->{y};
            my $dz = $q->{z} - $p->{z};
            $potential -= $p->{m} * $q->{m} / sqrt($dx * $dx + $dy * $dy + $dz * $dz + $SOFT);
        }
    }
    printf "step %3d: kinetic %.3f potential %.3f total %.3f mean radius %.3f\n", $step, $kinetic,
        $potential, $kinetic + $potential, $spread / $BODIES;
}

my @body;
for my $i (0 .. $BODIES - 1) {
    my %p;
    $p{x} = uniform(4.0);
    $p{y} = uniform(4.0);
    $p{z} = uniform(1.0);
    $p{vx} = -$p{y} * 0.3 + uniform(0.05);
    $p{vy} = $p{x} * 0.3 + uniform(0.05);
    $p{vz} = uniform(0.05);
    $p{m} = (1 + rnd() % 10) / 100.0;
    push @body, \%p;
}
accelerate(\@body);
report(\@body, 0);
for my $step (1 .. $STEPS) {
    kick(\@body, $DT / 2);
    drift(\@body, $DT);
    accelerate(\@body);
    kick(\@body, $DT / 2);
    report(\@body, $step) if $step % $EVERY == 0;
}
