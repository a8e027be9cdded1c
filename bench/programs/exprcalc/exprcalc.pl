# Arithmetic expressions: a generated text tokenized character by character and evaluated by
# recursive descent (see exprcalc.qel).
use strict;
use warnings;
no warnings 'recursion';

my ($EXPRESSIONS, $MODULUS) = (30000, 46337);
my ($TEND, $TNUM) = ('', 'n');
my $seed = 20231;
sub rnd {
    my $hi = int($seed / 127773);
    my $lo = $seed % 127773;
    $seed = 16807 * $lo - 2836 * $hi;
    $seed += 2147483647 if $seed <= 0;
    return $seed;
}

my $text = '';
my @ops = ('+', '-', '*', '/', '%');
sub blank { $text .= ' ' if rnd() % 3 == 0; }

sub gen_expr;
sub gen_factor {
    my ($depth) = @_;
    my $r = rnd() % 10;
    if ($depth < 5 && $r < 3) {
        $text .= '(';
        blank();
        gen_expr($depth + 1);
        blank();
        $text .= ')';
    } elsif ($r == 3) {
        $text .= '-';
        gen_factor($depth + 1);
    } else {
        $text .= rnd() % 2000;
    }
}

sub gen_expr {
    my ($depth) = @_;
    my $terms = 1 + rnd() % 4;
    for my $t (0 .. $terms - 1) {
        if ($t > 0) {
            blank();
            $text .= $ops[rnd() % 5];
            blank();
        }
        gen_factor($depth);
    }
}

my ($pos, $tok, $tokval, $tokens) = (0, $TEND, 0, 0);

sub next_token {
    my $c = substr($text, $pos, 1);
    while ($c eq ' ' || $c eq "\n") {
        $pos++;
        $c = substr($text, $pos, 1);
    }
    $tokens++;
    if ($c eq '') {
        $tok = $TEND;
        return;
    }
    if ($c ge '0' && $c le '9') {
        my $v = 0;
        while ($c ne '' && $c ge '0' && $c le '9') {
            $v = $v * 10 + ord($c) - 48;
            $pos++;
            $c = substr($text, $pos, 1);
        }
        $tok = $TNUM;
        $tokval = $v % $MODULUS;
        return;
    }
    if (index('+-*/%();', $c) >= 0) {
        $tok = $c;
        $pos++;
        return;
    }
    die "bad character $c at $pos\n";
}

sub expr;
sub factor {
    if ($tok eq '-') {
        next_token();
        return ($MODULUS - factor()) % $MODULUS;
    }
    if ($tok eq '(') {
        next_token();
        my $v = expr();
        die "missing ) at $pos\n" if $tok ne ')';
        next_token();
        return $v;
    }
    die "unexpected token $tok at $pos\n" if $tok ne $TNUM;
    my $v = $tokval;
    next_token();
    return $v;
}

sub term {
    my $v = factor();
    while ($tok eq '*' || $tok eq '/' || $tok eq '%') {
        my $op = $tok;
        next_token();
        my $w = factor();
        if ($op eq '*') {
            $v = $v * $w % $MODULUS;
        } elsif ($op eq '/') {
            $v = int($v / $w) if $w != 0;
        } else {
            $v = $v % $w if $w != 0;
        }
    }
    return $v;
}

sub expr {
    my $v = term();
    while ($tok eq '+' || $tok eq '-') {
        my $op = $tok;
        next_token();
        my $w = term();
        if ($op eq '+') {
            $v = ($v + $w) % $MODULUS;
        } else {
            $v = ($v - $w + $MODULUS) % $MODULUS;
        }
    }
    return $v;
}

for my $e (0 .. $EXPRESSIONS - 1) {
    gen_expr(0);
    $text .= ';';
    $text .= $e % 4 == 3 ? "\n" : ' ';
}

my ($count, $check, $zeros) = (0, 0, 0);
$pos = 0;
next_token();
while ($tok ne $TEND) {
    my $v = expr();
    die "missing ; at $pos\n" if $tok ne ';';
    next_token();
    $count++;
    $zeros++ if $v == 0;
    $check = ($check * 31 + $v) % 1000003;
}
printf "%d characters, %d expressions, %d tokens\n", length($text), $count, $tokens;
printf "checksum %d, %d zero results\n", $check, $zeros;
