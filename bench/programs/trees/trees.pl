# Trees of structure records: a binary search tree kept as an array of records (hashes), built
# by insertion, walked recursively, walked in order and searched (see trees.qel).
use strict;
use warnings;
no warnings 'recursion';

my ($INSERTS, $SEARCHES) = (120000, 200000);
my $seed = 2024;
sub rnd {
    my $hi = int($seed / 127773);
    my $lo = $seed % 127773;
    $seed = 16807 * $lo - 2836 * $hi;
    $seed += 2147483647 if $seed <= 0;
    return $seed;
}

my @nodes;
my $root = -1;

sub new_node {
    push @nodes, {key => $_[0], count => 1, left => -1, right => -1};
    return $#nodes;
}

sub insert {
    my ($key) = @_;
    if ($root < 0) { $root = new_node($key); return }
    my $p = $root;
    while (1) {
        my $node = $nodes[$p];
        if ($key == $node->{key}) { $node->{count}++; return }
        if ($key < $node->{key}) {
            if ($node->{left} < 0) { $node->{left} = new_node($key); return }
            $p = $node->{left};
        } else {
            if ($node->{right} < 0) { $node->{right} = new_node($key); return }
            $p = $node->{right};
        }
    }
}

sub stats {
    my ($p) = @_;
    my $r = {size => 0, sum => 0, height => 0};
    return $r if $p < 0;
    my $a = stats($nodes[$p]{left});
    my $b = stats($nodes[$p]{right});
    $r->{size} = $a->{size} + $b->{size} + 1;
    $r->{sum} = ($a->{sum} + $b->{sum} + $nodes[$p]{key} % 1000 * $nodes[$p]{count}) % 1000003;
    $r->{height} = 1 + ($a->{height} > $b->{height} ? $a->{height} : $b->{height});
    return $r;
}

my ($visited, $previous, $ordered, $sample) = (0, -1, 1, 0);
sub in_order {
    my ($p) = @_;
    return if $p < 0;
    in_order($nodes[$p]{left});
    $ordered = 0 if $nodes[$p]{key} <= $previous;
    $previous = $nodes[$p]{key};
    $sample = ($sample * 31 + $nodes[$p]{key}) % 1000003 if $visited % 1000 == 0;
    $visited++;
    in_order($nodes[$p]{right});
}

sub find {
    my ($key) = @_;
    my ($p, $depth) = ($root, 1);
    while ($p >= 0) {
        my $node = $nodes[$p];
        return $depth if $key == $node->{key};
        $p = $key < $node->{key} ? $node->{left} : $node->{right};
        $depth++;
    }
    return 0;
}

insert(rnd() % 1000000) for 1 .. $INSERTS;
my $s = stats($root);
printf "%d inserted, %d nodes, height %d, checksum %d\n", $INSERTS, $s->{size}, $s->{height}, $s->{sum};
in_order($root);
printf "in order: %d visited, ordered %d, sample %d\n", $visited, $ordered, $sample;
my ($found, $depths) = (0, 0);
for (1 .. $SEARCHES) {
    my $d = find(rnd() % 1000000);
    if ($d > 0) { $found++; $depths += $d }
}
printf "%d searched, %d found, depth total %d\n", $SEARCHES, $found, $depths;
