#!/usr/bin/env bash
# bench/bridge/run.sh — the round trip of the bridge to Tamro2PM: microseconds per call of each
# kind (roundtrip.qel), with both programs on one processor (taskset -c FIRST), each on a
# processor of its own (tamro on FIRST, Tamro2PM on SECOND: two cores) and on any the system gives
# them, each the median of RUNS runs.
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
for tool in taskset pgrep; do command -v $tool >/dev/null || { echo "run.sh: $tool is needed" >&2; exit 2; }; done
[ -x "$TAMRO" ] || { echo "run.sh: no $TAMRO (make build)" >&2; exit 2; }
export LD_LIBRARY_PATH=${FIXTURES:-$(dirname "$TAMRO")/tests/fixtures}

# once CPUS ARGS...: one run of roundtrip.qel; CPUS is a processor, "apart" (tamro on FIRST,
# Tamro2PM on SECOND, placed once the helper runs) or "any" (no taskset).
once() {
    local cpus=$1
    shift
    case $cpus in
    any) "$TAMRO" "$here/roundtrip.qel" "$@" ;;
    apart)
        local go
        go=$(mktemp -u "${TMPDIR:-/tmp}/bridge-go.XXXXXX")
        taskset -c "$FIRST,$SECOND" "$TAMRO" "$here/roundtrip.qel" "$@" "$go" & local pid=$!
        local helper= t
        for ((t = 0; t < 200; t++)); do
            helper=$(pgrep -P $pid)
            [[ -n $helper ]] && break
            sleep 0.05
        done
        for ((t = 0; t < 20; t++)); do
            taskset -pc "$FIRST" $pid >/dev/null 2>&1 && taskset -pc "$SECOND" $helper >/dev/null 2>&1 && break
            sleep 0.05
        done
        touch "$go"
        wait $pid
        rm -f "$go"
        ;;
    *) taskset -c "$cpus" "$TAMRO" "$here/roundtrip.qel" "$@" ;;
    esac
}

# median CPUS ARGS...: the median of RUNS runs
median() {
    for ((r = 0; r < RUNS; r++)); do once "$@"; done | sort -g |
        awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else printf "%.2f", v[int((NR + 1) / 2)] }'
}

printf '%-34s %14s %14s %14s\n' "microseconds per call" "one processor" "two cores" "any"
while IFS='|' read -r label count args; do
    # shellcheck disable=SC2086
    printf '%-34s %14s %14s %14s\n' "$label" "$(median "$FIRST" "$count" $args)" \
        "$(median apart "$count" $args)" "$(median any "$count" $args)"
done <<'CASES'
DynamicLink(abs)|200000|direct
PMDynamicLink(abs)|50000|call
PMpeek(4 bytes)|20000|peek
PMDynamicLink(strlen, 16 bytes)|20000|bytes 16
PMDynamicLink(strlen, 4 KB)|20000|bytes 4095
PMDynamicLink(strlen, 64 KB)|5000|bytes 65535
PMDynamicLink(strlen, 1 MB)|500|bytes 1048575
CASES
