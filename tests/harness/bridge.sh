#!/bin/bash
# tests/harness/bridge.sh — the PM bridge between processes: what only a test that starts, kills
# and watches processes can see. Relies on bash, coreutils and procps (pgrep).
#
# Usage: bridge.sh TAMRO TAMRO2PM FIXTURE-DIRECTORY
set -u
abs() { [[ $1 == /* ]] && echo "$1" || echo "$PWD/$1"; }
tamro=$(abs "$1") helper=$(abs "$2")
export LD_LIBRARY_PATH=$(abs "$3")
work=$(mktemp -d "${TMPDIR:-/tmp}/tamro-bridge.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
failed=0
check() {  # check NAME CONDITION-STATUS [DETAIL]
    if [[ $2 != 0 ]]; then echo "FAILED: $1 ${3:-}"; failed=1; else echo "ok: $1"; fi
}
children() { pgrep -P "$1" 2>/dev/null | wc -l; }

# Started by hand without its five numbers, or with another marker, it ends at once.
timeout 5 "$helper"; check "Tamro2PM.exe without arguments ends at once" $?
timeout 5 "$helper" 2 26 0 1 515; check "Tamro2PM.exe with marker 2 ends at once" $?

# A script that uses no PM built-in never starts Tamro2PM.
"$tamro" 'DynamicLink("DOSCALLS", "DosSleep", BIT32, CDECL, 600)' & pid=$!
sleep 0.3
n=$(children $pid)
wait $pid
check "no helper without a PM built-in" $((n != 0)) "($n children)"

# Two interpreters using the bridge at once do not disturb each other.
cat > busy.qel <<'QEL'
main(argc, argv)
{
   me = DynamicLink("callfixture", "CurrentPid", BIT32, CDECL);
   helper = PMDynamicLink("callfixture", "CurrentPid", BIT32, CDECL);
   bad = 0;
   for (i = 0; i < 300; i++) {
      if (PMDynamicLink("callfixture", "Weigh3", BIT32, CDECL, i % 100, 7, 1) != (i % 100) * 10000 + 701) bad++;
      if (PMDynamicLink("callfixture", "CurrentPid", BIT32, CDECL) != helper) bad++;
   }
   printf("%s %d %d\n", argv[1], bad, helper != me);
}
QEL
"$tamro" busy.qel one > one.out 2>&1 & a=$!
"$tamro" busy.qel two > two.out 2>&1 & b=$!
wait $a; ra=$?
wait $b; rb=$?
[[ $ra == 0 && $rb == 0 && $(cat one.out) == "one 0 1" && $(cat two.out) == "two 0 1" ]]
check "two interpreters use the bridge at once" $? "($ra $rb: $(cat one.out two.out))"

# gone PID: true once the process has ended, within a minute (the waits below are ten minutes).
gone() { for _ in $(seq 600); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done; return 1; }

# Tamro2PM ending during a call: the waiting interpreter reports message 127, saying how the
# helper ended, instead of waiting for ever. The helper is killed once it has answered a first
# call (killed while it starts, it would be message 126), however long a busy machine makes it
# take to start.
cat > sleeping.qel <<'QEL'
PMDynamicLink("callfixture", "CurrentPid", BIT32, CDECL);
r = fopen("ready", "w");
fclose(r);
PMDynamicLink("DOSCALLS", "DosSleep", BIT32, CDECL, 600000);
QEL
"$tamro" sleeping.qel > killed.out 2> killed.err & pid=$!
for _ in $(seq 600); do [[ -f ready ]] && break; sleep 0.1; done
sleep 0.3
pkill -KILL -P $pid
gone $pid; ended=$?
wait $pid; rc=$?
grep -Eq 'Error 303: Unable to communicate with Tamro2PM.exe: Tamro2PM.exe \(process [0-9]+\) ended by signal 9 \(Killed\) before it completed the request\.' killed.err
check "a helper killed during a call gives message 127" $(( $? != 0 || rc != 1 || ended != 0 )) "(rc $rc, $(cat killed.err))"

# The interpreter killed: its related Tamro2PM ends with it.
"$tamro" 'PMDynamicLink("DOSCALLS", "DosSleep", BIT32, CDECL, 600000)' & pid=$!
for _ in $(seq 600); do [[ $(children $pid) != 0 ]] && break; sleep 0.1; done
helperpid=$(pgrep -P $pid | head -1)
kill -KILL $pid
wait $pid 2>/dev/null
gone "$helperpid"
check "the helper ends with a killed interpreter" $?

# Without Tamro2PM.exe beside the interpreter: message 103; with one that ends at once, message
# 126 saying so.
mkdir alone quick
cp "$tamro" alone/tamro
cp "$tamro" quick/tamro
printf '#!/bin/sh\nexit 0\n' > quick/Tamro2PM.exe
chmod +x quick/Tamro2PM.exe
start=$SECONDS
alone/tamro 'PMpeek(0)' 2> alone.err; rc=$?
grep -q 'Error 2: Unable to start Tamro2PM.exe from same directory as Tamro executable.' alone.err
check "no Tamro2PM.exe gives message 103 with code 2" $(( $? != 0 || rc != 1 )) "($(cat alone.err))"
quick/tamro 'PMpeek(0)' 2> quick.err; rc=$?
grep -Eq 'Error 640: Unable to start Tamro2PM.exe: Tamro2PM.exe \(process [0-9]+\) ended with exit code 0 before it answered\.' quick.err
check "a helper that ends at once gives message 126 soon" $(( $? != 0 || rc != 1 || SECONDS - start > 12 )) "($(cat quick.err))"
exit $failed
