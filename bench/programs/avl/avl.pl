# A balanced search tree (AVL) of records in an array with a free list: random inserts,
# lookups and deletes by recursive functions returning the new root of their subtree, walked
# in order and checked after each phase (see avl.qel).
use strict;
use warnings;

my ($INSERTS, $DELETES, $LOOKUPS, $KEYRANGE, $NIL) = (40000, 30000, 40000, 100000, -1);
my $seed = 271828;
sub rnd {
    my $hi = int($seed / 127773);
    my $lo = $seed % 127773;
    $seed = 16807 * $lo - 2836 * $hi;
    $seed += 2147483647 if $seed <= 0;
    return $seed;
}

my @node;
my ($used, $freelist, $minnode, $removed) = (0, $NIL, $NIL, 0);

sub new_node {
    my ($key) = @_;
    my $t;
    if ($freelist != $NIL) {
        $t = $freelist;
        $freelist = $node[$t]{left};
    } else {
        $t = $used++;
    }
    $node[$t] = { key => $key, count => 1, left => $NIL, right => $NIL, height => 1 };
    return $t;
}

sub height {
    my ($t) = @_;
    return 0 if $t == $NIL;
    return $node[$t]{height};
}

sub fix {
    my ($t) = @_;
    my $hl = height($node[$t]{left});
    my $hr = height($node[$t]{right});
    $node[$t]{height} = ($hl > $hr ? $hl : $hr) + 1;
}

sub rotate_right {
    my ($t) = @_;
    my $l = $node[$t]{left};
    $node[$t]{left} = $node[$l]{right};
    $node[$l]{right} = $t;
    fix($t);
    fix($l);
    return $l;
}

sub rotate_left {
    my ($t) = @_;
    my $r = $node[$t]{right};
    $node[$t]{right} = $node[$r]{left};
    $node[$r]{left} = $t;
    fix($t);
    fix($r);
    return $r;
}

sub balance {
    my ($t) = @_;
    fix($t);
    my $lean = height($node[$t]{left}) - height($node[$t]{right});
    if ($lean > 1) {
        my $l = $node[$t]{left};
        $node[$t]{left} = rotate_left($l) if height($node[$l]{left}) < height($node[$l]{right});
        return rotate_right($t);
    }
    if ($lean < -1) {
        my $r = $node[$t]{right};
        $node[$t]{right} = rotate_right($r) if height($node[$r]{right}) < height($node[$r]{left});
        return rotate_left($t);
    }
    return $t;
}

sub insert {
    my ($t, $key) = @_;
    return new_node($key) if $t == $NIL;
    if ($key < $node[$t]{key}) {
        $node[$t]{left} = insert($node[$t]{left}, $key);
    } elsif ($key > $node[$t]{key}) {
        $node[$t]{right} = insert($node[$t]{right}, $key);
    } else {
        $node[$t]{count}++;
        return $t;
    }
    return balance($t);
}

sub remove_min {
    my ($t) = @_;
    if ($node[$t]{left} == $NIL) {
        $minnode = $t;
        return $node[$t]{right};
    }
    $node[$t]{left} = remove_min($node[$t]{left});
    return balance($t);
}

sub delete_key {
    my ($t, $key) = @_;
    return $NIL if $t == $NIL;
    if ($key < $node[$t]{key}) {
        $node[$t]{left} = delete_key($node[$t]{left}, $key);
    } elsif ($key > $node[$t]{key}) {
        $node[$t]{right} = delete_key($node[$t]{right}, $key);
    } else {
        $removed++;
        if ($node[$t]{count} > 1) {
            $node[$t]{count}--;
            return $t;
        }
        my ($l, $r) = ($node[$t]{left}, $node[$t]{right});
        $node[$t]{left} = $freelist;
        $freelist = $t;
        return $l if $r == $NIL;
        my $rest = remove_min($r);
        my $m = $minnode;
        $node[$m]{right} = $rest;
        $node[$m]{left} = $l;
        return balance($m);
    }
    return balance($t);
}

sub find {
    my ($t, $key) = @_;
    $t = $key < $node[$t]{key} ? $node[$t]{left} : $node[$t]{right}
        while $t != $NIL && $node[$t]{key} != $key;
    return $t;
}

my ($walked, $check, $previous, $disorder) = (0, 0, -1, 0);
sub walk {
    my ($t, $depth) = @_;
    return 0 if $t == $NIL;
    my $dl = walk($node[$t]{left}, $depth + 1);
    $walked++;
    $disorder++ if $node[$t]{key} <= $previous;
    $previous = $node[$t]{key};
    $check = ($check * 31 + $node[$t]{key} % 1000 + $node[$t]{count}) % 1000003;
    my $dr = walk($node[$t]{right}, $depth + 1);
    $disorder++ if $node[$t]{height} != ($dl > $dr ? $dl : $dr) + 1 || $dl - $dr > 1 || $dr - $dl > 1;
    return $node[$t]{height};
}

sub report {
    my ($root, $phase) = @_;
    ($walked, $check, $previous, $disorder) = (0, 0, -1, 0);
    my $h = walk($root, 0);
    printf "%-8s %6d records, height %2d, checksum %6d, %d out of order\n", $phase, $walked, $h,
        $check, $disorder;
}

my $root = $NIL;
$root = insert($root, rnd() % $KEYRANGE) for 1 .. $INSERTS;
report($root, 'inserted');

my ($hits, $copies) = (0, 0);
for (1 .. $LOOKUPS) {
    my $t = find($root, rnd() % $KEYRANGE);
    if ($t != $NIL) {
        $hits++;
        $copies += $node[$t]{count};
    }
}
printf "%d of %d lookups found, %d copies\n", $hits, $LOOKUPS, $copies;

$root = delete_key($root, rnd() % $KEYRANGE) for 1 .. $DELETES;
report($root, 'deleted');
printf "%d removed, %d records made\n", $removed, $used;

$root = insert($root, rnd() % $KEYRANGE) for 1 .. $INSERTS / 2;
report($root, 'again');
printf "%d records made\n", $used;
