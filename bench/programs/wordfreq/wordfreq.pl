# Word frequencies: a generated text of about 2 MB scanned character by character, each word
# counted in a hash table of strings written here (open addressing), then sorted by count
# (see wordfreq.qel).
use strict;
use warnings;

my ($WORD_COUNT, $VOCABULARY_SIZE, $TABLE_SIZE) = (300000, 3000, 8192);
my $seed = 777;
sub rnd {
    my $hi = int($seed / 127773);
    my $lo = $seed % 127773;
    $seed = 16807 * $lo - 2836 * $hi;
    $seed += 2147483647 if $seed <= 0;
    return $seed;
}

my @syllables = qw(ka lo mi ne su ta ri po ve do an el or us ix qu);

sub make_word {
    my ($k) = @_;
    my $word = $syllables[$k % 16];
    my $rest = int($k / 16);
    do {
        $word .= $syllables[$rest % 16];
        $rest = int($rest / 16);
    } while ($rest > 0);
    return $word;
}

sub make_text {
    my @vocabulary = map { make_word($_) } 0 .. $VOCABULARY_SIZE - 1;
    my $text = "";
    my $capital = 1;
    for my $w (1 .. $WORD_COUNT) {
        my $r = rnd() % $VOCABULARY_SIZE;
        my $k = int($r * (rnd() % $VOCABULARY_SIZE) / $VOCABULARY_SIZE);
        my $word = $vocabulary[$k];
        $word = ucfirst($word) if $capital;
        $text .= $word;
        $capital = 0;
        my $p = rnd() % 16;
        if ($p == 0) { $text .= ". "; $capital = 1 }
        elsif ($p == 1) { $text .= ",\n" }
        else { $text .= " " }
    }
    return $text;
}

my $text = make_text();
my $length = length($text);
my (@keys, @counts);
my ($total, $distinct) = (0, 0);
my $word = "";
my $h = 0;
for my $i (0 .. $length) {
    my $c = $i < $length ? ord(substr($text, $i, 1)) : 0;
    $c += 32 if $c >= 65 && $c <= 90;
    if ($c >= 97 && $c <= 122) {
        $word .= chr($c);
        $h = ($h * 31 + $c) % 1000003;
        next;
    }
    next if $word eq "";
    $total++;
    my $slot = $h % $TABLE_SIZE;
    $slot = ($slot + 1) % $TABLE_SIZE while defined $keys[$slot] && $keys[$slot] ne $word;
    if (defined $keys[$slot]) {
        $counts[$slot]++;
    } else {
        $keys[$slot] = $word;
        $counts[$slot] = 1;
        $distinct++;
    }
    $word = "";
    $h = 0;
}

my @entries = map { [$keys[$_], $counts[$_]] } grep { defined $keys[$_] } 0 .. $TABLE_SIZE - 1;
@entries = sort { $b->[1] <=> $a->[1] || $a->[0] cmp $b->[0] } @entries;
printf "%d characters, %d words, %d distinct\n", $length, $total, $distinct;
printf "%-10s %d\n", @{$entries[$_]} for 0 .. 11;
my $checksum = 0;
$checksum = ($checksum + ($_ + 1) * $entries[$_][1]) % 1000003 for 0 .. $#entries;
printf "checksum %d\n", $checksum;
