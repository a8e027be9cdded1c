#!/bin/bash
# tests/harness/bridge_many.sh — many bridged interpreters at once: COUNT scripts, each with its
# own Tamro2PM, all started and in the middle of their calls at the same time (each waits for
# the others before it goes on), every answer right, nothing of them left afterwards. Started in
# groups, each group once the one before has its helpers, so that a loaded machine only makes
# it slower. Relies on bash, coreutils, grep and procps (ps).
#
# Usage: bridge_many.sh TAMRO FIXTURE-DIRECTORY [COUNT]
set -u
abs() { [[ $1 == /* ]] && echo "$1" || echo "$PWD/$1"; }
tamro=$(abs "$1")
export LD_LIBRARY_PATH=$(abs "$2")
count=${3:-200}
group=20
work=$(mktemp -d "${TMPDIR:-/tmp}/tamro-many.XXXXXX") || exit 2
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 2
failed=0
check() {  # check NAME CONDITION-STATUS [DETAIL]
    if [[ $2 != 0 ]]; then echo "FAILED: $1 ${3:-}"; failed=1; else echo "ok: $1"; fi
}

# Each script makes calls with a string and a number, says it is ready, waits for "go" (at most
# ten minutes), makes more and prints how many answers were wrong.
cat > many.qel <<'QEL'
calls(n)
{
   bad = 0;
   for (i = 0; i < n; i++) {
      strcpy(text, "abcdefgh");
      PMDynamicLink("callfixture", "ReverseText", BIT32, CDECL, text);
      if (strcmp(text, "hgfedcba") != 0) bad++;
      if (PMDynamicLink("callfixture", "Weigh3", BIT32, CDECL, i % 100, 7, 1) != (i % 100) * 10000 + 701) bad++;
   }
   return bad;
}
main(argc, argv)
{
   bad = calls(20);
   ready = fopen(argv[1], "w");
   fprintf(ready, "%d\n", PMInfo().Process);
   fclose(ready);
   for (waited = 0; waited < 6000 && (go = fopen("go", "r")) == NULL; waited++)
      DynamicLink("DOSCALLS", "DosSleep", BIT32, CDECL, 100);
   if (go != NULL) fclose(go);
   bad += calls(20);
   printf("%d\n", go != NULL ? bad : -1);
}
QEL

# ready N: how many of the first N scripts have written their ready file.
ready() { local n=0; for ((k = 0; k < $1; k++)); do [[ -s ready.$k ]] && n=$((n + 1)); done; echo $n; }
alive() { local n=0; for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && n=$((n + 1)); done; echo $n; }
for ((k = 0; k < count; k++)); do
    "$tamro" many.qel "ready.$k" > "out.$k" 2>&1 & pids+=($!)
    if (((k + 1) % group == 0 || k + 1 == count)); then
        # The group's helpers answer before the next group starts (up to ten minutes).
        for ((t = 0; t < 6000; t++)); do
            [[ $(ready $((k + 1))) == $((k + 1)) || $(alive) != $((k + 1)) ]] && break
            sleep 0.1
        done
    fi
done
[[ $(ready "$count") == "$count" ]]
check "$count bridged interpreters started" $? "($(ready "$count") ready, $(alive) running)"
helpers=$(ps -eo ppid= | tr -d ' ' | grep -cxFf <(printf '%s\n' "${pids[@]}"))
[[ $helpers == "$count" && $(alive) == "$count" ]]
check "$count interpreters and $count helpers run at once" $? "($(alive) interpreters, $helpers helpers)"
[[ $(sort -u ready.* | wc -l) == "$count" ]]
check "each interpreter has a helper of its own" $?
touch go
codes=0
for pid in "${pids[@]}"; do wait "$pid" || codes=$((codes + 1)); done
wrong=$(cat out.* | grep -vcx 0)
check "every interpreter ended well with every answer right" $((codes != 0 || wrong != 0)) \
    "($codes exit codes, $wrong wrong: $(cat out.* | grep -vx 0 | sort | uniq -c | head -3))"
pids=()
exit $failed
