#!/usr/bin/env bash
# bench/run.sh — the programs of bench/programs/ side by side with peer interpreters: every
# program is run once in every language it has and its output compared with expected.txt,
# then timed with hyperfine (median of RUNS); tables of seconds and of ratios to Lua 5.4
# follow, with the geometric mean of each row. Measurements, not tests: nothing fails on a
# slow figure.
#
# Usage:
#   bench/run.sh                               every program, the default peers, build/tamro
#   RUNS=5 PROGRAMS="parser lu" PEERS="lua54 python3 tamro" bench/run.sh
#   SHARED=1 bench/run.sh                      also ../shared/bench (through its own run.sh),
#                                              its cells merged into the same tables
#   MEMORY=1 bench/run.sh                      also peak memory (KB, /usr/bin/time -f %M)
#   STARTUP=1 bench/run.sh                     also start-up: an empty program, STARTUP_RUNS runs
#                                              (default 300) after 20 to warm up; the median and
#                                              the processor time (user + system) are the
#                                              figures that a busy machine disturbs least
#   INSTRUCTIONS=1 bench/run.sh                also instructions of one run under callgrind, for
#                                              the peers of INSTRUCTION_PEERS (lua54 tamro),
#                                              JOBS at a time (default 4)
# Variables:
#   TAMRO     the binary (default build/tamro of this checkout)
#   PEERS     peer ids (default: lua54 luajit-joff python3 perl gawk duktape tamro; also luajit)
#   PROGRAMS  programs (default every bench/programs/*/ with an expected.txt)
#   RUNS      timed runs per cell (default 3; 0 checks the outputs only)
#   TIMEOUT   seconds for the checking run of one cell (default 120)
#   SHARED_BENCH  the shared suite (default ../shared/bench beside the checkout)
# A program whose folder holds gen.qel reads an input file: gen.qel is run once with tamro and
# its output file is the first argument of every run of that program.
# Peers come from Debian: bench/setup.sh installs them (lua5.4 luajit gawk duktape hyperfine).
set -u
LC_ALL=C
export LC_ALL

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
TAMRO=${TAMRO:-$root/build/tamro}
PEERS=${PEERS:-lua54 luajit-joff python3 perl gawk duktape tamro}
RUNS=${RUNS:-3}
TIMEOUT=${TIMEOUT:-120}
SHARED_BENCH=${SHARED_BENCH:-$root/../shared/bench}
work=$(mktemp -d "${TMPDIR:-/tmp}/qelprograms.XXXXXX")
trap 'rm -rf "$work"' EXIT

have() { command -v "$1" >/dev/null 2>&1; }
have hyperfine || { echo "run.sh: hyperfine is needed (bench/setup.sh installs it)" >&2; exit 2; }

# ---------------------------------------------------------------- peers: id -> extension, command
declare -A ext cmd version
peers=()
python=$(python3 -c 'import sys; print(sys.executable)' 2>/dev/null)  # past wrappers such as pyenv's
for id in $PEERS; do
    case $id in
        tamro) [ -x "$TAMRO" ] && ext[$id]=qel cmd[$id]=$TAMRO version[$id]="tamro ($TAMRO)" ;;
        lua54) have lua5.4 && ext[$id]=lua cmd[$id]=lua5.4 version[$id]=$(lua5.4 -v 2>&1 | cut -d' ' -f1-2) ;;
        luajit-joff) have luajit && ext[$id]=lua cmd[$id]="luajit -joff" version[$id]="$(luajit -v | cut -d' ' -f1-2) -joff" ;;
        luajit) have luajit && ext[$id]=lua cmd[$id]=luajit version[$id]="$(luajit -v | cut -d' ' -f1-2) JIT on" ;;
        python3) [ -n "$python" ] && ext[$id]=py cmd[$id]=$python version[$id]=$("$python" -V 2>&1) ;;
        perl) have perl && ext[$id]=pl cmd[$id]=perl version[$id]="Perl $(perl -e 'print $^V')" ;;
        gawk) have gawk && ext[$id]=awk cmd[$id]="gawk -f" version[$id]=$(gawk --version | head -1 | cut -d, -f1) ;;
        duktape) have duk && ext[$id]=js cmd[$id]=duk version[$id]="duktape $(duk -e 'print(Duktape.version)' </dev/null 2>/dev/null)" ;;
        *) echo "run.sh: unknown peer $id" >&2 ;;
    esac
    if [ -n "${cmd[$id]:-}" ]; then peers+=("$id"); else echo "skipped: $id (not installed)" >&2; fi
done

if [ -n "${PROGRAMS:-}" ]; then
    programs=($PROGRAMS)
else
    programs=()
    for d in "$here"/programs/*/; do [ -f "$d/expected.txt" ] && programs+=("$(basename "$d")"); done
fi

echo "Qel programs: ${#programs[@]} programs, median of $RUNS runs, $(hyperfine --version)"
echo "machine: $(uname -m), $(nproc) cpus, load $(cut -d' ' -f1-3 /proc/loadavg)"
for id in "${peers[@]}"; do printf '  %-12s %s\n' "$id" "${version[$id]}"; done
echo

# ---------------------------------------------------------------- cells
json_number() {  # key file scale -> the first value of key in hyperfine's JSON, times scale
    sed -n "s/.*\"$1\": *\([0-9.eE+-]*\).*/\1/p" "$2" | head -1 |
        awk -v k="$3" '{printf (k == 1 ? "%.3f" : "%.2f"), $1 * k}'
}

declare -A cell memory
columns=()

folder_of() {  # program or shared benchmark -> its folder
    if [ -d "$here/programs/$1" ]; then echo "$here/programs/$1"; else echo "$SHARED_BENCH/$1"; fi
}

input_for() {  # program -> the input file, made once (empty when the program needs none)
    local d
    d=$(folder_of "$1")
    [ -f "$d/gen.qel" ] || return 0
    if [ ! -f "$work/$1.input" ]; then
        (cd "$d" && "$TAMRO" gen.qel > "$work/$1.input") || { echo "run.sh: gen.qel of $1 failed" >&2; return 1; }
    fi
    echo "$work/$1.input"
}

for p in "${programs[@]}"; do
    columns+=("$p")
    d="$here/programs/$p"
    input=$(input_for "$p") || continue
    for id in "${peers[@]}"; do
        script="$d/$p.${ext[$id]}"
        if [ ! -f "$script" ]; then cell[$p,$id]="-"; continue; fi
        read -r -a command <<< "${cmd[$id]}"
        command+=("$script")
        [ -n "$input" ] && command+=("$input")
        printf '%-10s %-12s ' "$p" "$id" >&2
        (cd "$d" && timeout "$TIMEOUT" "${command[@]}" >"$work/out" 2>"$work/err" </dev/null)
        rc=$?
        if [ $rc -eq 124 ]; then
            cell[$p,$id]="T/O"; echo "timeout" >&2; continue
        elif [ $rc -ne 0 ] || ! cmp -s "$work/out" "$d/expected.txt"; then
            cell[$p,$id]="FAIL"; echo "FAIL (exit $rc): $(head -c 200 "$work/err" | tr '\n' ' ')" >&2; continue
        fi
        if [ "$RUNS" = 0 ]; then cell[$p,$id]="ok"; echo "ok" >&2; continue; fi
        quoted=""
        for w in "${command[@]}"; do quoted+="'${w//\'/\'\\\'\'}' "; done
        if (cd "$d" && hyperfine -N --style none --runs "$RUNS" --export-json "$work/h.json" "$quoted" \
                >"$work/h.log" 2>&1 </dev/null); then
            cell[$p,$id]=$(json_number median "$work/h.json" 1)
            echo "${cell[$p,$id]} s" >&2
        else
            cell[$p,$id]="ERR"; echo "timing failed: $(tail -2 "$work/h.log" | tr '\n' ' ')" >&2
        fi
    done
done

# The shared suite through its own runner; its cells join the tables, before the programs.
if [ -n "${SHARED:-}" ]; then
    if [ "$RUNS" = 0 ]; then
        columns=($(for d in "$SHARED_BENCH"/*/; do [ -f "$d/expected.txt" ] || [ -f "$d/expected.md5" ] && basename "$d"; done) "${programs[@]}")
    elif [ -x "$SHARED_BENCH/run.sh" ]; then
        TAMRO=$TAMRO RUNS=$RUNS PEERS="${peers[*]}" RESULTS="$work/shared.tsv" "$SHARED_BENCH/run.sh" \
            >"$work/shared.log"
        while IFS=$'\t' read -r b id v; do cell[$b,$id]=$v; done < "$work/shared.tsv"
        columns=($(cut -f1 "$work/shared.tsv" | sort -u) "${programs[@]}")
    else
        echo "skipped: the shared suite (no $SHARED_BENCH/run.sh)" >&2
    fi
fi

# ---------------------------------------------------------------- tables
isnum() { [[ $1 =~ ^[0-9.]+$ ]]; }

table() {  # secs | ratio
    local c id v base line logsum n
    line="| peer |"; for c in "${columns[@]}"; do line+=" $c |"; done
    [ "$1" = ratio ] && line+=" geomean |"
    echo "$line"
    line="|---|"; for c in "${columns[@]}"; do line+="---|"; done
    [ "$1" = ratio ] && line+="---|"
    echo "$line"
    for id in "${peers[@]}"; do
        line="| $id |"; logsum=0; n=0
        for c in "${columns[@]}"; do
            v=${cell[$c,$id]:-"-"}
            if [ "$1" = secs ]; then line+=" $v |"; continue; fi
            base=${cell[$c,lua54]:-}
            if isnum "$v" && isnum "$base" && [ "$base" != 0.000 ]; then
                line+=" $(awk -v x="$v" -v y="$base" 'BEGIN {printf "%.2f", x / y}') |"
                logsum=$(awk -v s="$logsum" -v x="$v" -v y="$base" 'BEGIN {printf "%.6f", s + log(x / y)}')
                n=$((n + 1))
            else
                line+=" - |"
            fi
        done
        if [ "$1" = ratio ]; then
            if [ $n -gt 0 ]; then line+=" $(awk -v s="$logsum" -v n=$n 'BEGIN {printf "%.2f", exp(s / n)}') |"
            else line+=" - |"; fi
        fi
        echo "$line"
    done
}

if [ "$RUNS" != 0 ]; then
    echo "Median seconds (FAIL = wrong output, T/O = over ${TIMEOUT}s, - = no such program):"
    echo
    table secs
    echo
fi
if [ "$RUNS" != 0 ] && [[ " ${peers[*]} " == *" lua54 "* ]]; then
    echo "Ratio to Lua 5.4 (lower is faster):"
    echo
    table ratio
    echo
fi

# Instructions (callgrind) of one run, in millions: repeatable on a busy machine.
if [ -n "${INSTRUCTIONS:-}" ]; then
    have valgrind || { echo "run.sh: INSTRUCTIONS needs valgrind" >&2; exit 2; }
    ipeers=()
    for id in ${INSTRUCTION_PEERS:-lua54 tamro}; do [ -n "${cmd[$id]:-}" ] && ipeers+=("$id"); done
    count_cell() {  # column peer: the total instructions into $work/cg.COLUMN.PEER
        local c=$1 id=$2 d script input command
        d=$(folder_of "$c"); script="$d/$c.${ext[$id]}"
        [ -f "$script" ] || return
        input=$(input_for "$c") || return
        read -r -a command <<< "${cmd[$id]}"
        command+=("$script"); [ -n "$input" ] && command+=("$input")
        (cd "$d" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "${command[@]}" \
            >/dev/null 2>"$work/cg.$c.$id.log" </dev/null)
        sed -n 's/^==[0-9]*== Collected : *//p' "$work/cg.$c.$id.log" > "$work/cg.$c.$id"
    }
    # inputs first (made once), then JOBS callgrind runs at a time
    for c in "${columns[@]}"; do input_for "$c" >/dev/null; done
    for id in "${ipeers[@]}"; do
        for c in "${columns[@]}"; do
            count_cell "$c" "$id" &
            while [ "$(jobs -rp | wc -l)" -ge "${JOBS:-4}" ]; do wait -n; done
        done
    done
    wait
    echo "Instructions of one run (callgrind, millions):"
    echo
    line="| peer |"; for c in "${columns[@]}"; do line+=" $c |"; done; echo "$line"
    line="|---|"; for c in "${columns[@]}"; do line+="---|"; done; echo "$line"
    for id in "${ipeers[@]}"; do
        line="| $id |"
        for c in "${columns[@]}"; do
            v=$(awk '{printf "%.1f", $1 / 1e6}' "$work/cg.$c.$id" 2>/dev/null)
            line+=" ${v:--} |"
        done
        echo "$line"
    done
    echo
fi

if [ -n "${MEMORY:-}" ]; then
    echo "Peak memory (KB, maximum resident set):"
    echo
    line="| peer |"; for c in "${columns[@]}"; do line+=" $c |"; done; echo "$line"
    line="|---|"; for c in "${columns[@]}"; do line+="---|"; done; echo "$line"
    for id in "${peers[@]}"; do
        line="| $id |"
        for c in "${columns[@]}"; do
            if [ -z "${memory[$c,$id]:-}" ]; then
                d=$(folder_of "$c"); script="$d/$c.${ext[$id]}"
                if [ -f "$script" ] && input=$(input_for "$c"); then
                    read -r -a command <<< "${cmd[$id]}"
                    command+=("$script"); [ -n "$input" ] && command+=("$input")
                    memory[$c,$id]=$( (cd "$d" && /usr/bin/time -f %M "${command[@]}" 2>&1 >/dev/null </dev/null) | tail -1)
                fi
            fi
            line+=" ${memory[$c,$id]:--} |"
        done
        echo "$line"
    done
    echo
fi

if [ -n "${STARTUP:-}" ]; then
    startup_runs=${STARTUP_RUNS:-300}
    echo "Start-up (an empty program, hyperfine -N, $startup_runs runs; ms):"
    echo
    printf 'main() { }\n' > "$work/empty.qel"; : > "$work/empty.lua"; : > "$work/empty.py"
    : > "$work/empty.pl"; printf 'BEGIN { }\n' > "$work/empty.awk"; : > "$work/empty.js"
    echo "| peer | median | mean | ± | min | user + system |"
    echo "|---|---|---|---|---|---|"
    for id in "${peers[@]}"; do
        read -r -a command <<< "${cmd[$id]}"
        command+=("$work/empty.${ext[$id]}")
        quoted=""
        for w in "${command[@]}"; do quoted+="'${w//\'/\'\\\'\'}' "; done
        hyperfine -N --style none --warmup 20 --runs "$startup_runs" --export-json "$work/s.json" "$quoted" >/dev/null 2>&1 </dev/null
        median=$(json_number median "$work/s.json" 1000)
        mean=$(json_number mean "$work/s.json" 1000)
        sd=$(json_number stddev "$work/s.json" 1000)
        min=$(json_number min "$work/s.json" 1000)
        user=$(json_number user "$work/s.json" 1000)
        system=$(json_number system "$work/s.json" 1000)
        cpu=$(awk -v u="$user" -v s="$system" 'BEGIN {printf "%.2f", u + s}')
        echo "| $id | $median | $mean | $sd | $min | $cpu |"
    done
    echo
fi
exit 0
