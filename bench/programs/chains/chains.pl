# A hash map with separate chaining written in the script: nodes in an array of records, a
# free list, random inserts, lookups and deletes (see chains.qel).
use strict;
use warnings;

my ($NKEYS, $OPERATIONS, $BUCKETS, $NONE) = (30000, 250000, 8191, -1);
my $seed = 31337;
sub rnd {
    my $hi = int($seed / 127773);
    my $lo = $seed % 127773;
    $seed = 16807 * $lo - 2836 * $hi;
    $seed += 2147483647 if $seed <= 0;
    return $seed;
}

my (@node, @head);
my ($freelist, $live) = ($NONE, 0);

sub hash_key {
    my ($s) = @_;
    my $h = 5381;
    $h = ($h * 33 + $_) % 1000003 for unpack 'C*', $s;
    return $h % $BUCKETS;
}

sub find {
    my ($key, $b) = @_;
    my $n = $head[$b];
    $n = $node[$n]{next} while $n != $NONE && $node[$n]{key} ne $key;
    return $n;
}

sub insert {
    my ($key, $value) = @_;
    my $b = hash_key($key);
    my $n = find($key, $b);
    if ($n != $NONE) {
        $node[$n]{value} += $value;
        return 0;
    }
    if ($freelist != $NONE) {
        $n = $freelist;
        $freelist = $node[$n]{next};
    } else {
        $n = scalar @node;
    }
    $node[$n] = { key => $key, value => $value, next => $head[$b] };
    $head[$b] = $n;
    $live++;
    return 1;
}

sub delete_key {
    my ($key) = @_;
    my $b = hash_key($key);
    my ($prev, $n) = ($NONE, $head[$b]);
    while ($n != $NONE) {
        my $r = $node[$n];
        if ($r->{key} eq $key) {
            if ($prev == $NONE) { $head[$b] = $r->{next}; } else { $node[$prev]{next} = $r->{next}; }
            $r->{next} = $freelist;
            $freelist = $n;
            $live--;
            return 1;
        }
        ($prev, $n) = ($n, $r->{next});
    }
    return 0;
}

my @keys;
for my $i (0 .. $NKEYS - 1) {
    my $len = 4 + rnd() % 8;
    my $buf = '';
    $buf .= chr(97 + rnd() % 26) for 1 .. $len;
    push @keys, $buf;
}
@head = ($NONE) x $BUCKETS;

my $made = 0;
for (my $i = 0; $i < $NKEYS; $i += 2) { $made += insert($keys[$i], $i); }

my ($found, $missed, $deleted, $sum) = (0, 0, 0, 0);
for my $k (0 .. $OPERATIONS - 1) {
    my $key = $keys[rnd() % $NKEYS];
    my $op = rnd() % 5;
    if ($op == 0) {
        $deleted += delete_key($key);
    } elsif ($op == 1 || $op == 2) {
        $made += insert($key, $k % 100);
    } else {
        my $n = find($key, hash_key($key));
        if ($n == $NONE) {
            $missed++;
        } else {
            $found++;
            $sum = ($sum + $node[$n]{value}) % 1000003;
        }
    }
}

my ($longest, $empty, $total, $check) = (0, 0, 0, 0);
for my $b (0 .. $BUCKETS - 1) {
    my $chain = 0;
    for (my $n = $head[$b]; $n != $NONE; $n = $node[$n]{next}) {
        $chain++;
        $check = ($check * 31 + $node[$n]{value} + length $node[$n]{key}) % 1000003;
    }
    $empty++ if $chain == 0;
    $longest = $chain if $chain > $longest;
    $total += $chain;
}
printf "%d nodes made, %d deleted, %d live (%d in chains), %d node records\n", $made, $deleted,
    $live, $total, scalar @node;
printf "%d found, %d missed, value sum %d\n", $found, $missed, $sum;
printf "%d empty buckets, longest chain %d, checksum %d\n", $empty, $longest, $check;
