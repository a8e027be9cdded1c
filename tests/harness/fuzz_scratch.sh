#!/bin/bash
# tests/harness/fuzz_scratch.sh — the scratch folder of a fuzz target goes with its process: at
# the replay's end, on SIGTERM, SIGINT and SIGHUP (the replay then ends by the signal), and when
# the process was killed outright, at the next set-up, which removes the folders no living process
# holds. Relies on bash, coreutils (touch -d) and util-linux's flock.
#
# Usage: fuzz_scratch.sh REPLAY INPUTS (a replay program, a folder of inputs that it runs)
set -u
replay=$1
inputs=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tamro-scratch.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
failed=0
check() {  # check NAME CONDITION-STATUS [DETAIL]
    if [[ $2 != 0 ]]; then echo "FAILED: $1 ${3:-}"; failed=1; else echo "ok: $1"; fi
}
one_input=$work/input
echo 'main() { printf("%d\n", 6 * 7); }' > "$one_input"
listing() { (cd "$1" && find . -mindepth 1 | sort | tr '\n' ' '); }

# Folders left behind: each row a folder, whether it has a file, and what the set-up must do with
# it. Held: this shell holds its lock (as the maker's process would). Old: made two minutes ago.
dir=$work/left
mkdir "$dir"
rows=(
    "tamro-fuzz.Gone01 file free new removed"    # its maker is gone
    "tamro-fuzz.Held01 file held new kept"       # its maker still runs
    "tamro-fuzz.Fresh1 empty free new kept"      # a maker may be about to lock it
    "tamro-fuzz.Stale1 empty free old removed"   # ... but not for two minutes
    "tamro-fuzz.Longer1 file free new kept"      # not a name mkdtemp gives
    "tamro-other.Gone01 file free new kept"      # not a scratch folder
)
for row in "${rows[@]}"; do
    read -r name content lock age _ <<< "$row"
    mkdir "$dir/$name"
    [[ $content == file ]] && echo left > "$dir/$name/input.qel"
    [[ $age == old ]] && touch -d '2 minutes ago' "$dir/$name"
    if [[ $lock == held ]]; then
        exec {held}< "$dir/$name"
        flock "$held"
    fi
done
TAMRO_FUZZ_DIR=$dir "$replay" "$one_input" > "$work/out" 2>&1
check "replay beside folders left behind" $? "$(cat "$work/out")"
exec {held}<&-
for row in "${rows[@]}"; do
    read -r name _ _ _ expected <<< "$row"
    [[ -d $dir/$name ]] && outcome=kept || outcome=removed
    [[ $outcome == "$expected" ]]
    check "$name: $expected" $? "(it was $outcome)"
done
leftover=$(cd "$dir" && ls -d tamro-fuzz.?????? 2>/dev/null | grep -v -e Held01 -e Fresh1)
[[ -z $leftover ]]
check "the replay's own folder is gone at its end" $? "($leftover)"

# The ending signals while an input runs: the folder goes, the replay ends by the signal.
for signal in TERM INT HUP; do
    dir=$work/$signal
    mkdir "$dir"
    TAMRO_FUZZ_DIR=$dir "$replay" "$inputs" > "$work/out" 2>&1 &
    pid=$!
    # Its first input written: the replay is past its set-up and watches the signals.
    for _ in $(seq 600); do
        compgen -G "$dir/tamro-fuzz.*/input.qel" > /dev/null && break
        sleep 0.1
    done
    kill -"$signal" "$pid"
    wait "$pid"
    status=$?
    [[ $status == $((128 + $(kill -l "$signal"))) ]]
    check "SIG$signal ends the replay by the signal" $? "(exit status $status)"
    [[ -z $(listing "$dir") ]]
    check "SIG$signal: nothing left" $? "($(listing "$dir"))"
done
exit $failed
