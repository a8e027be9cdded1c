# Shortest paths: Dijkstra's algorithm with a binary heap over a random graph kept in arrays of
# records, and breadth-first search for hop counts (see paths.qel).
use strict;
use warnings;

my ($VERTICES, $EXTRA, $SOURCES, $INFINITE) = (20000, 5, 4, 2000000000);
my $seed = 4711;
sub rnd {
    my $hi = int($seed / 127773);
    my $lo = $seed % 127773;
    $seed = 16807 * $lo - 2836 * $hi;
    $seed += 2147483647 if $seed <= 0;
    return $seed;
}

my (@vert, @edge, @heap);

sub add_edge {
    my ($from, $to, $weight) = @_;
    push @edge, { to => $to, weight => $weight, next => $vert[$from]{first} };
    $vert[$from]{first} = $#edge;
}

sub heap_push {
    my ($d, $v) = @_;
    my $k = scalar @heap;
    while ($k > 0) {
        my $parent = int(($k - 1) / 2);
        last if $heap[$parent][0] <= $d;
        $heap[$k] = $heap[$parent];
        $k = $parent;
    }
    $heap[$k] = [$d, $v];
}

sub heap_pop {
    my $top = $heap[0];
    my $last = pop @heap;
    my $size = scalar @heap;
    return $top if $size == 0;
    my $k = 0;
    while (1) {
        my $child = 2 * $k + 1;
        last if $child >= $size;
        $child++ if $child + 1 < $size && $heap[$child + 1][0] < $heap[$child][0];
        last if $last->[0] <= $heap[$child][0];
        $heap[$k] = $heap[$child];
        $k = $child;
    }
    $heap[$k] = $last;
    return $top;
}

sub dijkstra {
    my ($source) = @_;
    for my $r (@vert) {
        $r->{dist} = $INFINITE;
        $r->{done} = 0;
    }
    $vert[$source]{dist} = 0;
    @heap = ();
    heap_push(0, $source);
    my $settled = 0;
    while (@heap) {
        my $item = heap_pop();
        my $ru = $vert[$item->[1]];
        next if $ru->{done};
        $ru->{done} = 1;
        $settled++;
        my $du = $ru->{dist};
        for (my $e = $ru->{first}; $e >= 0; $e = $edge[$e]{next}) {
            my $re = $edge[$e];
            my $w = $re->{to};
            my $nd = $du + $re->{weight};
            if ($nd < $vert[$w]{dist}) {
                $vert[$w]{dist} = $nd;
                heap_push($nd, $w);
            }
        }
    }
    return $settled;
}

sub bfs {
    my ($source, $hops) = @_;
    @$hops = (-1) x $VERTICES;
    $hops->[$source] = 0;
    my @queue = ($source);
    my $head = 0;
    while ($head < @queue) {
        my $u = $queue[$head++];
        for (my $e = $vert[$u]{first}; $e >= 0; $e = $edge[$e]{next}) {
            my $w = $edge[$e]{to};
            if ($hops->[$w] < 0) {
                $hops->[$w] = $hops->[$u] + 1;
                push @queue, $w;
            }
        }
    }
    return scalar @queue;
}

$vert[$_] = { first => -1 } for 0 .. $VERTICES - 1;
for my $v (0 .. $VERTICES - 1) {
    add_edge($v, ($v + 1) % $VERTICES, 50 + rnd() % 50);
    for (1 .. $EXTRA) {
        my $to = rnd() % $VERTICES;
        add_edge($v, $to, 1 + rnd() % 100);
    }
}
printf "%d vertices, %d edges\n", $VERTICES, scalar @edge;

for (1 .. $SOURCES) {
    my $source = rnd() % $VERTICES;
    my $settled = dijkstra($source);
    my ($total, $far, $farthest) = (0, 0, $source);
    for my $v (0 .. $VERTICES - 1) {
        my $d = $vert[$v]{dist};
        $total += $d;
        ($far, $farthest) = ($d, $v) if $d > $far;
    }
    printf "from %5d: %d settled, distance sum %d, farthest %d at %d\n", $source, $settled, $total,
        $farthest, $far;
}

my @hops;
my $reached = bfs(0, \@hops);
my $most = 0;
for (@hops) { $most = $_ if $_ > $most; }
my @count = (0) x ($most + 1);
$count[$_]++ for @hops;
printf "breadth-first from 0: %d reached, at most %d hops:%s\n", $reached, $most,
    join('', map { " $_" } @count);
