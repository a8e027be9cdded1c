# A stack machine with call frames: an assembly text assembled in two passes into an array of
# instruction records, then run by a loop with one if chain per instruction, in the order of
# the operation codes (see vm.qel).
use strict;
use warnings;
use constant {
    OP_PUSH => 0, OP_LOAD => 1, OP_STORE => 2, OP_GLOAD => 3, OP_GSTORE => 4, OP_ADD => 5,
    OP_SUB => 6, OP_MUL => 7, OP_DIV => 8, OP_MOD => 9, OP_LT => 10, OP_EQ => 11, OP_JMP => 12,
    OP_JZ => 13, OP_CALL => 14, OP_RET => 15, OP_ALLOC => 16, OP_PRINT => 17, OP_HALT => 18,
};

my @mnemonics = qw(PUSH LOAD STORE GLOAD GSTORE ADD SUB MUL DIV MOD LT EQ JMP JZ CALL RET ALLOC
    PRINT HALT);

my @source = (
    "; globals: 0 total, 1 n, 2 longest, 3 its start",
    "        PUSH 0",
    "        GSTORE 0",
    "        PUSH 0",
    "        GSTORE 2",
    "        PUSH 1",
    "        GSTORE 1",
    "loop:   GLOAD 1",
    "        PUSH 3000",
    "        LT",
    "        JZ done",
    "        GLOAD 1",
    "        CALL collatz 1",
    "        GLOAD 0",
    "        ADD              ; total += steps",
    "        GSTORE 0",
    "        GLOAD 2",
    "        GLOAD 1",
    "        CALL length 1",
    "        LT               ; longest < length(n)",
    "        JZ next",
    "        GLOAD 1",
    "        CALL length 1",
    "        GSTORE 2",
    "        GLOAD 1",
    "        GSTORE 3",
    "next:   GLOAD 1",
    "        PUSH 1",
    "        ADD",
    "        GSTORE 1",
    "        JMP loop",
    "done:   GLOAD 0",
    "        PRINT",
    "        GLOAD 2",
    "        PRINT",
    "        GLOAD 3",
    "        PRINT",
    "        PUSH 21",
    "        CALL fib 1",
    "        PRINT",
    "        HALT",
    "",
    "; collatz(n): the number of steps from n down to 1",
    "collatz: ALLOC 1         ; local 1: steps",
    "cloop:  LOAD 0",
    "        PUSH 1",
    "        EQ",
    "        JZ cstep",
    "        LOAD 1",
    "        RET",
    "cstep:  LOAD 1",
    "        PUSH 1",
    "        ADD",
    "        STORE 1",
    "        LOAD 0",
    "        PUSH 2",
    "        MOD",
    "        JZ ceven",
    "        LOAD 0",
    "        PUSH 3",
    "        MUL",
    "        PUSH 1",
    "        ADD",
    "        STORE 0",
    "        JMP cloop",
    "ceven:  LOAD 0",
    "        PUSH 2",
    "        DIV",
    "        STORE 0",
    "        JMP cloop",
    "",
    "; length(n): the same through collatz, as a second call",
    "length: LOAD 0",
    "        CALL collatz 1",
    "        RET",
    "",
    "; fib(n) by recursion",
    "fib:    LOAD 0",
    "        PUSH 2",
    "        LT",
    "        JZ frec",
    "        LOAD 0",
    "        RET",
    "frec:   LOAD 0",
    "        PUSH 1",
    "        SUB",
    "        CALL fib 1",
    "        LOAD 0",
    "        PUSH 2",
    "        SUB",
    "        CALL fib 1",
    "        ADD",
    "        RET",
);

my (@names, @addrs);

sub split_line {
    my ($line) = @_;
    (my $text = $line) =~ s/;.*//;
    my $label = '';
    if ($text =~ /^([^:]*):(.*)$/) {
        ($label, $text) = ($1, $2);
        $label =~ s/^\s+|\s+$//g;
    }
    return ($label, split ' ', $text);
}

sub find_label {
    my ($name) = @_;
    for my $k (0 .. $#names) {
        return $addrs[$k] if $names[$k] eq $name;
    }
    die "no label $name\n";
}

sub operand {
    my ($word) = @_;
    return $word =~ /^[\d-]/ ? int($word) : find_label($word);
}

sub assemble {
    my ($code) = @_;
    my $size = 0;
    for my $pass (1, 2) {
        $size = 0;
        for my $line (@source) {
            my ($label, @words) = split_line($line);
            if ($pass == 1 && length $label) {
                push @names, $label;
                push @addrs, $size;
            }
            next unless @words;
            if ($pass == 2) {
                my ($op) = grep { $mnemonics[$_] eq $words[0] } 0 .. $#mnemonics;
                die "unknown mnemonic $words[0]\n" unless defined $op;
                $code->[$size] = { op => $op, arg => @words >= 2 ? operand($words[1]) : 0,
                    count => @words >= 3 ? int($words[2]) : 0 };
            }
            $size++;
        }
    }
    return $size;
}

sub run {
    my ($code, $globals) = @_;
    my ($pc, $sp, $base, $steps, $calls) = (0, 0, 0, 0, 0);
    my (@stack, @frame);
    while (1) {
        my $ins = $code->[$pc];
        my $op = $ins->{op};
        my $arg = $ins->{arg};
        $pc++;
        $steps++;
        if ($op == OP_PUSH) {
            $stack[$sp++] = $arg;
        } elsif ($op == OP_LOAD) {
            $stack[$sp++] = $stack[$base + $arg];
        } elsif ($op == OP_STORE) {
            $stack[$base + $arg] = $stack[--$sp];
        } elsif ($op == OP_GLOAD) {
            $stack[$sp++] = $globals->[$arg];
        } elsif ($op == OP_GSTORE) {
            $globals->[$arg] = $stack[--$sp];
        } elsif ($op == OP_ADD) {
            $sp--;
            $stack[$sp - 1] += $stack[$sp];
        } elsif ($op == OP_SUB) {
            $sp--;
            $stack[$sp - 1] -= $stack[$sp];
        } elsif ($op == OP_MUL) {
            $sp--;
            $stack[$sp - 1] *= $stack[$sp];
        } elsif ($op == OP_DIV) {
            $sp--;
            $stack[$sp - 1] = int($stack[$sp - 1] / $stack[$sp]);
        } elsif ($op == OP_MOD) {
            $sp--;
            $stack[$sp - 1] %= $stack[$sp];
        } elsif ($op == OP_LT) {
            $sp--;
            $stack[$sp - 1] = $stack[$sp - 1] < $stack[$sp] ? 1 : 0;
        } elsif ($op == OP_EQ) {
            $sp--;
            $stack[$sp - 1] = $stack[$sp - 1] == $stack[$sp] ? 1 : 0;
        } elsif ($op == OP_JMP) {
            $pc = $arg;
        } elsif ($op == OP_JZ) {
            $pc = $arg if $stack[--$sp] == 0;
        } elsif ($op == OP_CALL) {
            push @frame, { ret => $pc, base => $base };
            $base = $sp - $ins->{count};
            $pc = $arg;
            $calls++;
        } elsif ($op == OP_RET) {
            my $result = $stack[$sp - 1];
            $sp = $base;
            $stack[$sp++] = $result;
            my $f = pop @frame;
            $pc = $f->{ret};
            $base = $f->{base};
        } elsif ($op == OP_ALLOC) {
            $stack[$sp++] = 0 for 1 .. $arg;
        } elsif ($op == OP_PRINT) {
            print $stack[--$sp], "\n";
        } elsif ($op == OP_HALT) {
            printf "%d instructions, %d calls\n", $steps, $calls;
            return $sp;
        } else {
            die "bad operation $op at " . ($pc - 1) . "\n";
        }
    }
}

my @code;
my $size = assemble(\@code);
printf "%d instructions assembled, %d labels\n", $size, scalar @names;
my @globals = (0) x 4;
my $left = run(\@code, \@globals);
printf "%d values left on the stack\n", $left;
