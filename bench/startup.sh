#!/usr/bin/env bash
# bench/startup.sh — the start-up of tamro beside the peers, measured so that a busy machine
# disturbs it least: the commands take turns, ROUNDS rounds of RUNS runs each, and each cell is
# the median of its rounds' figures. Figures: processor time per run (perf stat's task-clock)
# and page faults per run; where perf cannot count, hyperfine's user + system time. A
# measurement, not a test.
#
# Usage:
#   bench/startup.sh                          tamro (an empty main, a one-line script, code on
#                                             the command line) beside Lua 5.4, Perl, CPython
#   ROUNDS=15 RUNS=200 bench/startup.sh       more turns
#   bench/startup.sh "CMD ARGS" ...           these commands instead (one word list each)
# Variables: TAMRO (default build/tamro of this checkout), ROUNDS (9), RUNS (100).
set -u
LC_ALL=C
export LC_ALL
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
TAMRO=${TAMRO:-$root/build/tamro}
ROUNDS=${ROUNDS:-9}
RUNS=${RUNS:-100}
work=$(mktemp -d "${TMPDIR:-/tmp}/qelstartup.XXXXXX")
trap 'rm -rf "$work"' EXIT

printf 'main() { }\n' > "$work/empty.qel"
printf 'x = 1;\n' > "$work/one.qel"
if [ $# -gt 0 ]; then
    commands=("$@")
else
    python=$(python3 -c 'import sys; print(sys.executable)' 2>/dev/null)
    commands=("$TAMRO $work/empty.qel" "$TAMRO $work/one.qel" "$TAMRO x=1" "lua5.4 -e x=1" "lua5.4 -e ''")
    command -v perl >/dev/null && commands+=("perl -e ''")
    [ -n "$python" ] && commands+=("$python -S -c ''")
fi

if perf stat -x, -e task-clock true >/dev/null 2>&1; then
    tool=perf
    echo "start-up: processor time (perf stat task-clock) and page faults per run; median of $ROUNDS rounds of $RUNS"
else
    command -v hyperfine >/dev/null || { echo "startup.sh: perf or hyperfine is needed" >&2; exit 2; }
    tool=hyperfine
    echo "start-up: processor time (hyperfine, user + system) per run; median of $ROUNDS rounds of $RUNS"
fi
echo "machine: $(uname -m), $(nproc) cpus, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo

declare -A figures faults
for ((r = 0; r < ROUNDS; ++r)); do
    for i in "${!commands[@]}"; do
        eval "argv=(${commands[$i]})"
        if [ $tool = perf ]; then
            perf stat -r "$RUNS" -x, -o "$work/stat" -e task-clock,page-faults "${argv[@]}" >/dev/null 2>&1 </dev/null
            figures[$i]+="$(awk -F, '/task-clock/ {print $1}' "$work/stat") "
            faults[$i]=$(awk -F, '/page-faults/ {print $1}' "$work/stat")
        else
            quoted=""
            for w in "${argv[@]}"; do quoted+="'${w//\'/\'\\\'\'}' "; done
            hyperfine -N --style none --runs "$RUNS" --export-json "$work/h.json" "$quoted" >/dev/null 2>&1 </dev/null
            user=$(sed -n 's/.*"user": *\([0-9.eE+-]*\).*/\1/p' "$work/h.json" | head -1)
            system=$(sed -n 's/.*"system": *\([0-9.eE+-]*\).*/\1/p' "$work/h.json" | head -1)
            figures[$i]+="$(awk -v u="$user" -v s="$system" 'BEGIN {printf "%.3f", (u + s) * 1000}') "
            faults[$i]="-"
        fi
    done
done

echo "| command | processor ms (median) | lowest round | highest round | page faults |"
echo "|---|---|---|---|---|"
for i in "${!commands[@]}"; do
    read -r -a values <<< "${figures[$i]}"
    sorted=$(printf '%s\n' "${values[@]}" | sort -n)
    median=$(echo "$sorted" | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}')
    low=$(echo "$sorted" | head -1)
    high=$(echo "$sorted" | tail -1)
    shown=${commands[$i]//$work\//}
    shown=${shown//$root\//}
    printf '| `%s` | %.3f | %.3f | %.3f | %s |\n' "$shown" "$median" "$low" "$high" "${faults[$i]}"
done
