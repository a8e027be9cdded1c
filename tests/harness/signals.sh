#!/bin/bash
# tests/harness/signals.sh — SIGTERM, SIGINT and SIGHUP end a running script through the exit
# sequence at its next safe point: its streams flushed and closed, its exit functions run, the
# process ended by the signal. What only a test that sends signals can see. Relies on bash and
# coreutils (env --default-signal, timeout).
#
# Usage: signals.sh TAMRO
set -u
tamro=$1
[[ $tamro == /* ]] || tamro=$PWD/$tamro
work=$(mktemp -d "${TMPDIR:-/tmp}/tamro-signals.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
failed=0
check() {  # check NAME CONDITION-STATUS [DETAIL]
    if [[ $2 != 0 ]]; then echo "FAILED: $1 ${3:-}"; failed=1; else echo "ok: $1"; fi
}

# Each script writes to a file of its own, leaves it open, says "ready" by creating a file and
# then runs until a signal comes, in the place its name says.
cat > common.qel <<'QEL'
ending()
{
   printf("exit function ran\n");
}
begin()
{
   Log = fopen("log.txt", "w");
   fputs("written before the signal\n", Log);
   atexit("ending");
   printf("standard output\n");
   r = fopen("ready", "w");
   fclose(r);
}
QEL
cat > loop.qel <<'QEL'
#include "common.qel"
main() { begin(); while (1) ; }
QEL
cat > planned.qel <<'QEL'
#include "common.qel"
main() { begin(); for (i = 0; ; i++) x = i * 2 + 1; }
QEL
cat > dowhile.qel <<'QEL'
#include "common.qel"
main() { begin(); x = 0; do x++; while (1); }
QEL
cat > recursion.qel <<'QEL'
#include "common.qel"
deep(n) { if (n > 1000) return n; return deep(n + 1); }
main() { begin(); while (1) deep(0); }
QEL
cat > jumps.qel <<'QEL'
#include "common.qel"
main() { begin(); x = 0; again: x++; goto again; }
QEL
cat > sleeping.qel <<'QEL'
#include "common.qel"
main() { begin(); Suspend(600000); printf("not reached\n"); }
QEL
# The sleep is the script's last statement: no safe point follows it, the end takes the signal.
cat > last.qel <<'QEL'
#include "common.qel"
main() { begin(); Suspend(600000); return 0; }
QEL
cat > full.qel <<'QEL'
#include "common.qel"
main() { begin(); f = fopen("/dev/full", "w"); fputs("lost", f); while (1) ; }
QEL

# tamro with the ending signals at their defaults, whatever this shell was started with (a
# background job of a shell without job control ignores SIGINT, one started by nohup SIGHUP,
# and an ignored signal stays ignored in tamro).
with_defaults=(env --default-signal=HUP,INT,TERM)
# await_ready: waits until the script has said it is ready (a minute at most on a busy machine).
await_ready() {
    for ((i = 0; i < 1200; i++)); do [[ -f ready ]] && return; sleep 0.05; done
    echo "FAILED: the script was not ready within a minute"; failed=1
}
# run SCRIPT SIGNAL: starts the script, waits until it is ready, sends the signal, sets status.
run() {
    rm -f ready log.txt out.txt err.txt
    "${with_defaults[@]}" "$tamro" "$1" > out.txt 2> err.txt & pid=$!
    await_ready
    kill "-$2" "$pid"
    wait "$pid" 2>/dev/null
    status=$?
}
expected_out=$'standard output\nexit function ran'
for signal in TERM INT HUP; do
    number=$(kill -l "$signal")
    for script in loop planned dowhile recursion jumps sleeping last; do
        run "$script.qel" "$signal"
        check "$script: SIG$signal ends the process by the signal" $((status != 128 + number)) "(status $status)"
        check "$script: SIG$signal: the open stream flushed and closed" \
            "$([[ $(cat log.txt) == "written before the signal" ]]; echo $?)" "($(cat log.txt))"
        check "$script: SIG$signal: standard output flushed, the exit function run, nothing reported" \
            "$([[ $(cat out.txt) == "$expected_out" && ! -s err.txt ]]; echo $?)" "($(cat out.txt) / $(cat err.txt))"
    done
done

# A stream that cannot be written is reported at the signal as at the end of the run.
run full.qel TERM
check "full device: SIGTERM still ends by the signal" $((status != 143)) "(status $status)"
check "full device: message 124 reported" "$(grep -q 'Cannot write to "/dev/full": No space left on device.' err.txt; echo $?)" "($(cat err.txt))"

# Work that takes long between two safe points of the script takes the signal inside it: what
# the process takes after the signal is counted in processor time (the children's times of this
# shell), which a busy machine does not stretch as it stretches time on the clock.
# cpu_ms PID: the processor time the process has used so far, in milliseconds.
ticks=$(getconf CLK_TCK)
cpu_ms() {
    local stat fields
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || { echo 0; return; }
    read -r -a fields <<< "${stat##*) }"
    echo $(( (fields[11] + fields[12]) * 1000 / ticks ))
}
# children_ms FILE: the processor time of the ended children, from the output of times in FILE
# (times runs in this shell itself: in a subshell it would tell the subshell's).
children_ms() {
    local field m s total=0
    for field in $(tail -1 "$1"); do
        m=${field%%m*} s=${field#*m}; s=${s%s}
        total=$((total + 10#$m * 60000 + 10#${s%.*} * 1000 + 10#${s#*.}))
    done
    echo "$total"
}
# signal_at_work SCRIPT: runs the script, sends SIGTERM once it has used 100 ms of processor
# time (its start takes a few), sets status and after (the milliseconds of processor time the
# process used after the signal). Its time is read again just after the signal: what it used
# while this shell, slowed by a busy machine, got from the first reading to the signal is not
# counted as used after it (the second reading finds nothing once the process has ended).
signal_at_work() {
    "${with_defaults[@]}" "$tamro" "$1" > out.txt 2> err.txt & pid=$!
    for ((i = 0; i < 1200; i++)); do
        (($(cpu_ms "$pid") >= 100)) || ! kill -0 "$pid" 2>/dev/null && break
        sleep 0.05
    done
    times > times.before
    at_signal=$(cpu_ms "$pid")
    kill -TERM "$pid"
    local again
    again=$(cpu_ms "$pid")
    ((again > at_signal)) && at_signal=$again
    wait "$pid" 2>/dev/null; status=$?
    times > times.after
    after=$(( $(children_ms times.after) - $(children_ms times.before) - at_signal ))
}

# A long compilation takes the signal at the next source line: a 40 MB function on one line,
# whose whole compilation takes a second of processor time or more.
awk 'BEGIN { printf "f() {"; for (i = 0; i < 10000000; i++) printf "x=1;"; printf "}\n" }' > long.qel
signal_at_work long.qel
check "compiling: SIGTERM ends the process by the signal" $((status != 143)) "(status $status, $(head -c 300 err.txt))"
check "compiling: at once (${after} ms of processor time after the signal)" $((after > 400))

# A walk of a whole file system takes the signal at its next directory (it took seconds to end).
cat > walk.qel <<'QEL'
#include "common.qel"
main() { begin(); d = Directory("/*", 1); while (1) ; }
QEL
signal_at_work walk.qel
check "directory walk: SIGTERM ends the process by the signal" $((status != 143)) "(status $status, $(head -c 300 err.txt))"
check "directory walk: at the next directory (${after} ms of processor time after the signal)" $((after > 400))

# A script blocked in a read takes the signal when the read returns; a second signal ends it
# at once, as without the handler.
mkfifo input
cat > reader.qel <<'QEL'
main() { r = fopen("ready", "w"); fclose(r); gets(line); }
QEL
rm -f ready
exec 3<> input  # keeps the pipe open for writing: the read blocks
"${with_defaults[@]}" "$tamro" reader.qel < input & pid=$!
await_ready
sleep 0.2
kill -TERM "$pid"; sleep 0.2; kill -TERM "$pid"
timeout 5 tail --pid="$pid" -f /dev/null
wait "$pid"; status=$?
exec 3>&-
check "blocked read: the second SIGTERM ends the process" $((status != 143)) "(status $status)"

exit $failed
