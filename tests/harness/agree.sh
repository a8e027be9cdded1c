#!/bin/bash
# tests/harness/agree.sh — the agreement test: the programs that the generator writes for each
# seed of the list run alike in tamro and in tamro-general (built without shortcuts), byte for
# byte on both streams and in the exit code, and run to their end.
# Relies on bash, coreutils (mktemp, timeout) and diff.
#
# Usage: agree.sh GENERATOR TAMRO TAMRO-GENERAL SEED-LIST
# A line of the list is a seed, or a seed and "plain" for the generator's plain program.
set -u
generator=$1 tamro=$2 general=$3 seeds=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/tamro-agree.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2

failed=0
while read -r seed kind _; do
    [[ -z $seed || $seed == \#* ]] && continue
    mode=()
    [[ ${kind:-} == plain ]] && mode=(--plain)
    "$generator" "${mode[@]}" "$seed" > program.qel || { echo "seed $seed: the generator failed"; failed=1; continue; }
    timeout 60 "$tamro" program.qel > out.fast 2> err.fast; fast=$?
    timeout 120 "$general" program.qel > out.general 2> err.general; slow=$?
    if [[ $fast != "$slow" ]] || ! cmp -s out.fast out.general || ! cmp -s err.fast err.general; then
        echo "seed $seed${kind:+ $kind}: the builds disagree (exit codes $fast and $slow)"
        diff out.general out.fast | head -10
        diff err.general err.fast | head -5
        # The generator writes the same program again from its seed: nothing is kept outside the
        # test's own folder (a copy of each failing program stayed in /tmp).
        echo "(the program: $generator ${mode[*]} $seed)"
        failed=1
    elif [[ $fast != 0 ]]; then
        echo "seed $seed${kind:+ $kind}: the program ended with exit code $fast:"
        head -5 err.fast
        failed=1
    fi
done < "$seeds"
exit $failed
