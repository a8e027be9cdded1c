# Text statistics: a generated text read character by character with character classes:
# letter frequencies, word lengths, sentences, lines (see textstat.qel).
use strict;
use warnings;

my ($NWORDS, $WIDTH, $MAXLEN) = (160000, 72, 12);
my $seed = 8675309;
my $letters = 'etaoinshrdlucmfwypvbgkjqxz';
sub rnd {
    my $hi = int($seed / 127773);
    my $lo = $seed % 127773;
    $seed = 16807 * $lo - 2836 * $hi;
    $seed += 2147483647 if $seed <= 0;
    return $seed;
}

sub letter {
    my $a = rnd() % 26;
    my $b = rnd() % 26;
    return substr($letters, $a < $b ? $a : $b, 1);
}

my ($text, $column, $capital) = ('', 0, 1);
for my $w (1 .. $NWORDS) {
    my $word;
    if (rnd() % 23 == 0) {
        $word = rnd() % 5000;
    } else {
        my $n = 1 + rnd() % 6 + rnd() % 6;
        $word = '';
        $word .= letter() for 1 .. $n;
        $word = ucfirst $word if $capital;
    }
    $capital = 0;
    my $n = length $word;
    if ($column > 0) {
        if ($column + 1 + $n > $WIDTH) {
            $text .= "\n";
            $column = 0;
        } else {
            $text .= ' ';
            $column++;
        }
    }
    $text .= $word;
    $column += $n;
    my $r = rnd() % 20;
    if ($r < 2) {
        $text .= $r == 0 ? '.' : (rnd() % 2 ? '!' : '?');
        $column++;
        $capital = 1;
    } elsif ($r < 4) {
        $text .= $r == 2 ? ',' : ';';
        $column++;
    }
}
$text .= "\n";

my @freq = (0) x 26;
my @lengths = (0) x ($MAXLEN + 1);
my ($alpha, $upper, $digits, $spaces, $punct, $sentences, $lines, $words, $run, $longest) =
    (0) x 10;
my $len = length $text;
for my $i (0 .. $len - 1) {
    my $c = substr($text, $i, 1);
    if ($c =~ /[A-Za-z]/) {
        $alpha++;
        $upper++ if $c =~ /[A-Z]/;
        $freq[ord(lc $c) - 97]++;
        $run++;
        next;
    }
    if ($run > 0) {
        $words++;
        $lengths[$run > $MAXLEN ? $MAXLEN : $run]++;
        $longest = $run if $run > $longest;
        $run = 0;
    }
    if ($c =~ /[0-9]/) {
        $digits++;
    } elsif ($c =~ /[ \t\n\r\f\x0b]/) {
        $spaces++;
        $lines++ if $c eq "\n";
    } elsif ($c =~ /[[:punct:]]/) {
        $punct++;
        $sentences++ if $c eq '.' || $c eq '!' || $c eq '?';
    }
}

printf "%d characters, %d lines, %d sentences, %d words\n", $len, $lines, $sentences, $words;
printf "%d letters (%d capitals), %d digits, %d blanks, %d punctuation\n", $alpha, $upper,
    $digits, $spaces, $punct;
print 'word lengths:';
print " $lengths[$_]" for 1 .. $MAXLEN;
printf "\nlongest word %d letters\nmost frequent:", $longest;
for (1 .. 6) {
    my $best = 0;
    for my $k (1 .. 25) {
        $best = $k if $freq[$k] > $freq[$best];
    }
    printf ' %c %d', 97 + $best, $freq[$best];
    $freq[$best] = -1;
}
print "\n";
