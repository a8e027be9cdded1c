#!/usr/bin/env bash
# bench/probes/run.sh — machine instructions per statement, counted with callgrind.
# Each probe NAME.qel repeats one statement in a `for` loop whose count is its first argument;
# it runs twice under callgrind (N1 and N2 passes) and the difference of the two totals over
# N2 - N1 is the cost of one pass, start-up and set-up cancelled out. The first line
# `// probe: ...` says what is measured; `// over: OTHER` names the probe whose pass is
# subtracted for the net cost of the statement itself (the targets printed at the end are
# judged on the nets). NAME.lua, where present, is the same loop in Lua 5.4, counted the same
# way. Instruction counts repeat exactly for one binary and input whatever else the machine
# does, so the table compares builds, not machines.
#
# Usage:
#   bench/probes/run.sh                      every probe, build/tamro, table on stdout
#   TAMRO=path/to/tamro PROBES="hash_int hash_byte" bench/probes/run.sh
# Variables:
#   TAMRO   the binary (default build/tamro of this checkout)
#   LUA     Lua 5.4 (default lua5.4 on PATH; LUA=none leaves the column out)
#   PROBES  probes to run (default every *.qel here)
#   N1, N2  the two pass counts (default 20000 and 120000)
#   JOBS    callgrind runs at once (default 4)
# Relies on valgrind (callgrind), awk, xargs.
set -u
LC_ALL=C
export LC_ALL

here=$(cd "$(dirname "$0")" && pwd)
TAMRO=${TAMRO:-$(cd "$here/../.." && pwd)/build/tamro}
LUA=${LUA:-lua5.4}
N1=${N1:-20000}
N2=${N2:-120000}
JOBS=${JOBS:-4}
work=$(mktemp -d "${TMPDIR:-/tmp}/qelprobes.XXXXXX")
trap 'rm -rf "$work"' EXIT

command -v valgrind >/dev/null || { echo "run.sh: valgrind is needed (apt-get install valgrind)" >&2; exit 2; }
[ -x "$TAMRO" ] || { echo "run.sh: no tamro at $TAMRO (make build, or set TAMRO)" >&2; exit 2; }
[ "$LUA" != none ] && ! command -v "$LUA" >/dev/null && LUA=none

if [ -n "${PROBES:-}" ]; then
    probes=($PROBES)
else
    # The table's order: loop and statement kinds, then expressions by type, calls, structures.
    probes=(for_empty for_count while_count do_count block_count assign_local pre_increment if_false if_true
            if_else switch_case continue_block break_loop call_empty call_return hash_int hash_byte range_int range_int_chars
            range_byte byte_read mul_int mul_float elem1d_int elem2d_int elem2d_float inline3 call3
            inline3_float call3_float inline3_general call3_general struct_return member_read
            member_write)
    for f in "$here"/*.qel; do
        p=$(basename "$f" .qel)
        [[ " ${probes[*]} " == *" $p "* ]] || probes+=("$p")
    done
    sel=()
    for p in "${probes[@]}"; do [ -f "$here/$p.qel" ] && sel+=("$p"); done
    probes=("${sel[@]}")
fi
# The probes named by `over:` lines are measured too.
for p in "${probes[@]}"; do
    o=$(sed -n 's|^// over: *||p' "$here/$p.qel")
    [ -n "$o" ] && [[ " ${probes[*]} " != *" $o "* ]] && probes+=("$o")
done

# One callgrind run: kind (qel|lua), probe, count -> total instructions in $work/kind.probe.count
count_one() {
    local kind=$1 probe=$2 n=$3 cmd
    if [ "$kind" = qel ]; then cmd=("$TAMRO" "$here/$probe.qel" "$n"); else cmd=("$LUA" "$here/$probe.lua" "$n"); fi
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "${cmd[@]}" >/dev/null 2>"$work/$kind.$probe.$n.log" </dev/null
    sed -n 's/^==[0-9]*== Collected : *//p' "$work/$kind.$probe.$n.log" > "$work/$kind.$probe.$n"
}
export -f count_one
export TAMRO LUA here work

{
    for p in "${probes[@]}"; do
        for n in "$N1" "$N2"; do
            echo "qel $p $n"
            [ "$LUA" != none ] && [ -f "$here/$p.lua" ] && echo "lua $p $n"
        done
    done
} | xargs -P "$JOBS" -L 1 bash -c 'count_one "$@"' _

# Instructions per pass, or "-" when a run gave no count.
per_pass() {  # kind probe
    local a b
    a=$(cat "$work/$1.$2.$N1" 2>/dev/null)
    b=$(cat "$work/$1.$2.$N2" 2>/dev/null)
    if [ -z "$a" ] || [ -z "$b" ]; then echo "-"; return; fi
    awk -v a="$a" -v b="$b" -v n1="$N1" -v n2="$N2" 'BEGIN { printf "%.0f", (b - a) / (n2 - n1) }'
}
net() {  # value base -> value - base, or "-"
    if [[ $1 =~ ^-?[0-9]+$ && $2 =~ ^-?[0-9]+$ ]]; then echo $(($1 - $2)); else echo "-"; fi
}

declare -A qel lua
for p in "${probes[@]}"; do
    qel[$p]=$(per_pass qel "$p")
    if [ "$LUA" != none ] && [ -f "$here/$p.lua" ]; then lua[$p]=$(per_pass lua "$p"); else lua[$p]="-"; fi
done

echo "Instructions per pass (callgrind; ($N2 passes - $N1 passes) / $((N2 - N1))), tamro: $TAMRO"
[ "$LUA" != none ] && echo "Lua: $($LUA -v 2>&1 | awk '{print $1, $2}'), the same loop with local variables"
echo
echo "| probe | statement | tamro per pass | over | tamro net | Lua per pass | Lua net |"
echo "|---|---|---|---|---|---|---|"
for p in "${probes[@]}"; do
    what=$(sed -n 's|^// probe: *||p' "$here/$p.qel")
    o=$(sed -n 's|^// over: *||p' "$here/$p.qel")
    if [ -n "$o" ]; then
        qn=$(net "${qel[$p]}" "${qel[$o]:--}"); ln=$(net "${lua[$p]}" "${lua[$o]:--}")
    else
        o="-"; qn="-"; ln="-"
    fi
    echo "| $p | $what | ${qel[$p]} | $o | $qn | ${lua[$p]} | $ln |"
done

# The targets of the fast tier, where their probes ran.
have() { for x in "$@"; do [[ ${qel[$x]:-} =~ ^[0-9]+$ ]] || return 1; done; }
netof() { local o; o=$(sed -n 's|^// over: *||p' "$here/$1.qel"); net "${qel[$1]}" "${qel[$o]}"; }
verdict() { if [ "$1" -eq 1 ]; then echo met; else echo "not met"; fi; }
# "no dearer than": met, level within 1 % (a few instructions), or not met
nodearer() {
    if [ "$1" -le "$2" ]; then echo met
    elif [ $((100 * $1)) -le $((101 * $2)) ]; then echo "level (within 1 %)"
    else echo "not met"; fi
}
# the ratio of two nets and of the two whole passes
ratios() { awk -v a="$1" -v b="$2" -v c="$3" -v d="$4" 'BEGIN {printf "net %.2f times, whole pass %.2f times", a / b, c / d}'; }
echo
echo "Targets:"
if have hash_int hash_byte for_count; then
    a=$(netof hash_byte); b=$(netof hash_int)
    echo "- byte hash no dearer than integer: $a against $b: $(nodearer "$a" "$b")"
fi
if have range_byte range_int for_count; then
    a=$(netof range_byte); b=$(netof range_int)
    echo "- byte range test no dearer than integer: $a against $b: $(nodearer "$a" "$b")"
fi
if have mul_float mul_int for_count; then
    a=$(netof mul_float); b=$(netof mul_int)
    echo "- float \`s += x * y;\` at most twice the integer one: $a against $b ($(ratios "$a" "$b" "${qel[mul_float]}" "${qel[mul_int]}")): $(verdict $((a <= 2 * b)))"
fi
if have elem2d_float elem1d_int for_count; then
    a=$(netof elem2d_float); b=$(netof elem1d_int)
    echo "- float 2-D element statement at most twice the integer 1-D one: $a against $b ($(ratios "$a" "$b" "${qel[elem2d_float]}" "${qel[elem1d_int]}")): $(verdict $((a <= 2 * b)))"
fi
if have for_count; then
    echo "- \`for\` pass with \`k++;\` at most 120: ${qel[for_count]}: $(verdict $((qel[for_count] <= 120)))"
fi
for c in call3 call3_float call3_general; do
    if have $c inline3 inline3_float inline3_general for_count; then
        a=$(netof $c)
        echo "- call of 3 arguments at most 400 over its body written inline ($c): $a: $(verdict $((a <= 400)))"
    fi
done
if have struct_return for_count; then
    a=$(netof struct_return)
    echo "- structure of 2 members built and returned at most 1,500: $a: $(verdict $((a <= 1500)))"
fi
exit 0
