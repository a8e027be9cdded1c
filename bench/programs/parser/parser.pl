# A recursive-descent parser: a text of about 200 KB generated from a Park-Miller sequence,
# scanned character by character into nested hashes, which are then walked (see parser.qel).
use strict;
use warnings;
no warnings 'recursion';

my ($ROUNDS, $SIZE) = (8, 200000);

my $seed = 12345;
sub rnd {
    my $hi = int($seed / 127773);
    my $lo = $seed % 127773;
    $seed = 16807 * $lo - 2836 * $hi;
    $seed += 2147483647 if $seed <= 0;
    return $seed;
}

my $text = "";
sub emit_word {
    my $n = 2 + rnd() % 7;
    $text .= chr(97 + rnd() % 26) for 1 .. $n;
}

sub gen_value {
    my ($depth) = @_;
    my $r = rnd() % 10;
    if ($depth >= 6 || $r < 4) {
        if (rnd() % 2 == 0) { $text .= sprintf("%d", rnd() % 100000) }
        else { emit_word() }
    } elsif ($r < 7) {
        $text .= "[";
        my $n = rnd() % 6;
        for my $i (0 .. $n - 1) {
            $text .= "," if $i > 0;
            $text .= " " if rnd() % 3 == 0;
            gen_value($depth + 1);
        }
        $text .= "]";
    } else {
        $text .= "{";
        my $n = rnd() % 5;
        for my $i (0 .. $n - 1) {
            $text .= ", " if $i > 0;
            emit_word();
            $text .= ":";
            gen_value($depth + 1);
        }
        $text .= "}";
    }
}

$text .= "[";
gen_value(0);
while (length($text) < $SIZE) {
    $text .= ",\n";
    gen_value(0);
}
$text .= "]";
my $len = length($text);

my $pos = 0;
sub fail { print "parse error at $pos: $_[0]\n"; exit 1 }

sub skip_space {
    my $c = substr($text, $pos, 1);
    while ($c eq " " || $c eq "\n") {
        $pos++;
        $c = substr($text, $pos, 1);
    }
}

sub parse_word {
    my $start = $pos;
    my $c = substr($text, $pos, 1);
    while ($c ge "a" && $c le "z") {
        $pos++;
        $c = substr($text, $pos, 1);
    }
    return substr($text, $start, $pos - $start);
}

sub parse_value {
    skip_space();
    my $c = substr($text, $pos, 1);
    if ($c eq "[") {
        $pos++;
        my $v = {kind => 1, count => 0, items => []};
        skip_space();
        if (substr($text, $pos, 1) eq "]") { $pos++; return $v }
        while (1) {
            push @{$v->{items}}, parse_value();
            $v->{count}++;
            skip_space();
            $c = substr($text, $pos, 1);
            $pos++;
            return $v if $c eq "]";
            fail("list") if $c ne ",";
        }
    }
    if ($c eq "{") {
        $pos++;
        my $v = {kind => 2, count => 0, items => [], keys => []};
        skip_space();
        if (substr($text, $pos, 1) eq "}") { $pos++; return $v }
        while (1) {
            skip_space();
            push @{$v->{keys}}, parse_word();
            skip_space();
            fail("key") if substr($text, $pos, 1) ne ":";
            $pos++;
            push @{$v->{items}}, parse_value();
            $v->{count}++;
            skip_space();
            $c = substr($text, $pos, 1);
            $pos++;
            return $v if $c eq "}";
            fail("object") if $c ne ",";
        }
    }
    if ($c ge "0" && $c le "9") {
        my $n = 0;
        while ($c ne "" && $c ge "0" && $c le "9") {
            $n = $n * 10 + (ord($c) - 48);
            $pos++;
            $c = substr($text, $pos, 1);
        }
        return {kind => 3, number => $n};
    }
    if ($c ge "a" && $c le "z") {
        return {kind => 4, word => parse_word()};
    }
    fail("value");
}

sub hash_text {
    my ($s, $h) = @_;
    $h = ($h * 31 + ord($_)) % 1000003 for split //, $s;
    return $h;
}

my ($nodes, $lists, $objects, $numbers, $words, $keys, $deepest) = (0) x 7;
my ($number_sum, $word_hash, $key_hash) = (0, 0, 0);

sub walk {
    my ($v, $depth) = @_;
    $nodes++;
    $deepest = $depth if $depth > $deepest;
    my $kind = $v->{kind};
    if ($kind == 1) {
        $lists++;
        my $items = $v->{items};
        walk($items->[$_], $depth + 1) for 0 .. $v->{count} - 1;
    } elsif ($kind == 2) {
        $objects++;
        my ($items, $names) = ($v->{items}, $v->{keys});
        for my $i (0 .. $v->{count} - 1) {
            $keys++;
            $key_hash = hash_text($names->[$i], $key_hash);
            walk($items->[$i], $depth + 1);
        }
    } elsif ($kind == 3) {
        $numbers++;
        $number_sum = ($number_sum + $v->{number}) % 1000003;
    } else {
        $words++;
        $word_hash = hash_text($v->{word}, $word_hash);
    }
}

for my $round (1 .. $ROUNDS) {
    $pos = 0;
    my $tree = parse_value();
    walk($tree, 0);
}
printf "text %d bytes, %d rounds\n", $len, $ROUNDS;
printf "nodes %d lists %d objects %d numbers %d words %d keys %d depth %d\n",
    $nodes, $lists, $objects, $numbers, $words, $keys, $deepest;
printf "number sum %d word hash %d key hash %d\n", $number_sum, $word_hash, $key_hash;
