#!/bin/bash
# tests/harness/oracle.sh — an optional check outside CTest: the plain programs of the agreement
# generator (agreement_generator --plain SEED) run by tamro give what a C compiler makes of the
# same statements (agreement_generator --plain-c SEED), byte for byte on standard output and in
# the exit code. A program that differs, fails to compile as C or does not end is kept in
# TMPDIR as oracle-seed-SEED.qel and .c.
# Relies on bash, coreutils (mktemp, timeout, seq, cmp), diff and a C compiler (CC, default cc).
#
# Usage: oracle.sh GENERATOR TAMRO FIRST-SEED COUNT
set -u
generator=$1 tamro=$2 first=$3 count=$4
cc=${CC:-cc}
work=$(mktemp -d "${TMPDIR:-/tmp}/tamro-oracle.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2

keep() {
    cp program.qel "${TMPDIR:-/tmp}/oracle-seed-$1.qel"
    cp program.c "${TMPDIR:-/tmp}/oracle-seed-$1.c"
    echo "(kept as ${TMPDIR:-/tmp}/oracle-seed-$1.qel and .c)"
}

failed=0
for seed in $(seq "$first" $((first + count - 1))); do
    "$generator" --plain "$seed" > program.qel && "$generator" --plain-c "$seed" > program.c ||
        { echo "seed $seed: the generator failed"; failed=1; continue; }
    if ! "$cc" -O1 -w -fwrapv -o program program.c 2> cc.err; then
        echo "seed $seed: the C compiler refused the program:"
        head -5 cc.err
        keep "$seed"
        failed=1
        continue
    fi
    timeout 60 ./program > out.c 2>&1; c=$?
    timeout 60 "$tamro" program.qel > out.qel 2>&1; q=$?
    if [[ $c != "$q" ]] || ! cmp -s out.c out.qel; then
        echo "seed $seed: tamro and C differ (exit codes $q and $c)"
        diff out.c out.qel | head -6
        keep "$seed"
        failed=1
    fi
done
exit $failed
