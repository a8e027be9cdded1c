#!/usr/bin/env bash
# bench/bridge/run.sh — the round trip of the bridge to Tamro2PM: microseconds per call of each
# kind (roundtrip.qel), with both programs on one processor (taskset -c FIRST), on two
# (taskset -c FIRST,SECOND, two processors of different cores) and on any the system gives them,
# each the median of RUNS runs.
# Measurements, not tests: nothing fails on a slow figure.
#
# Usage:
#   bench/bridge/run.sh                        build/tamro of this checkout
#   TAMRO=/path/to/tamro RUNS=7 bench/bridge/run.sh
# Variables:
#   TAMRO    the interpreter (its Tamro2PM.exe beside it); default build/tamro
#   RUNS     runs of each cell, the median shown (default 5)
#   FIRST, SECOND   the processors (default 2 and 8)
#   FIXTURES the folder of the call fixtures (default build/tests/fixtures beside TAMRO)
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
TAMRO=${TAMRO:-$root/build/tamro}
RUNS=${RUNS:-5}
FIRST=${FIRST:-2}
SECOND=${SECOND:-8}
command -v taskset >/dev/null || { echo "run.sh: taskset (util-linux) is needed" >&2; exit 2; }
[ -x "$TAMRO" ] || { echo "run.sh: no $TAMRO (make build)" >&2; exit 2; }
export LD_LIBRARY_PATH=${FIXTURES:-$(dirname "$TAMRO")/tests/fixtures}

# median CPUS ARGS...: the median of RUNS runs of roundtrip.qel (CPUS "any": no taskset)
median() {
    local cpus=$1
    shift
    local pin=(taskset -c "$cpus")
    [[ $cpus == any ]] && pin=()
    for ((r = 0; r < RUNS; r++)); do "${pin[@]}" "$TAMRO" "$here/roundtrip.qel" "$@"; done | sort -g |
        awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else printf "%.2f", v[int((NR + 1) / 2)] }'
}

printf '%-34s %14s %14s %14s\n' "microseconds per call" "one processor" "two processors" "any"
while IFS='|' read -r label count args; do
    # shellcheck disable=SC2086
    printf '%-34s %14s %14s %14s\n' "$label" "$(median "$FIRST" "$count" $args)" \
        "$(median "$FIRST,$SECOND" "$count" $args)" "$(median any "$count" $args)"
done <<'CASES'
DynamicLink(abs)|200000|direct
PMDynamicLink(abs)|50000|call
PMpeek(4 bytes)|20000|peek
PMDynamicLink(strlen, 16 bytes)|20000|bytes 16
PMDynamicLink(strlen, 4 KB)|20000|bytes 4095
PMDynamicLink(strlen, 64 KB)|5000|bytes 65535
PMDynamicLink(strlen, 1 MB)|500|bytes 1048575
CASES
