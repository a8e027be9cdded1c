#!/bin/bash
# tests/harness/run_case.sh — runs one golden script case and compares every byte of its result.
# Relies on bash, coreutils (mktemp, timeout) and diff; the format is described in tests/README.md.
#
# Usage: run_case.sh TAMRO CASE.expect [--keep | --check]
# --check: the script of a case that runs to exit code 0 is checked instead (tamro --check), which
# must find nothing; any other case is skipped (exit code 77).
set -u
LC_ALL=C
export LC_ALL

tamro=$1
[[ $tamro == */* && $tamro != /* ]] && tamro=$PWD/$tamro  # the case runs elsewhere
case_file=$2
keep=${3:-}
case_dir=$(cd "$(dirname "$case_file")" && pwd)
case_base=$(basename "$case_file" .expect)
source_tree=$(cd "$(dirname "$0")/../.." && pwd)

fail() { echo "run_case: $case_file: $*" >&2; exit 2; }

# The script beside the expectation, if any: NAME.qel or NAME.cmd.
script=
for ext in qel cmd; do
    if [[ -f $case_dir/$case_base.$ext ]]; then
        [[ -n $script ]] && fail "both $case_base.qel and $case_base.cmd exist"
        script=$case_base.$ext
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tamro-case.XXXXXX") || fail "cannot create a temporary directory"
if [[ $keep == --keep ]]; then
    trap 'echo "run_case: kept $work (the run in run/, expectations and results in .case/)" >&2' EXIT
else
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/.case" "$work/run"
run=$work/run

# Escaped content: \n \r \a \t \\ \xHH are bytes, \& is nothing; a line ending in an unpaired
# backslash joins the next one (no line break). Sets fmt (a printf %b text) and join.
translate() {
    local s=$1 t= i c n len=${#1}
    join=0
    for ((i = 0; i < len; i++)); do
        c=${s:i:1}
        if [[ $c != '\' ]]; then t+=$c; continue; fi
        if ((i + 1 == len)); then join=1; break; fi
        n=${s:i+1:1}
        ((i++))
        case $n in
            n | r | a | t) t+="\\$n" ;;
            '\') t+='\\' ;;
            '&') ;;
            x)
                [[ ${s:i+1:2} =~ ^[0-9A-Fa-f]{2}$ ]] || fail "bad \\x escape in: $s"
                t+="\\x${s:i+1:2}"
                ((i += 2))
                ;;
            *) fail "unknown escape \\$n in: $s" ;;
        esac
    done
    fmt=$t
}
# Appends the bytes of one content line to a file.
decode_line() {
    translate "$1"
    printf '%b' "$fmt" >>"$2"
    ((join)) || printf '\n' >>"$2"
}
# One word (argument or NAME=value) from a line.
decode_word() {
    translate "$1"
    printf -v word '%b' "$fmt"
}

# Splits the expectation file into its sections.
declare -a args=() command=() envs=() sparse=()
have_command=0
expected_exit=0
terminal=
section=
target=
while IFS= read -r line || [[ -n $line ]]; do
    if [[ $line =~ ^---\ ([a-z]+)(\ (.*))?$ ]]; then
        section=${BASH_REMATCH[1]}
        param=${BASH_REMATCH[3]}
        param=${param%"${param##*[![:space:]]}"}  # trailing blanks are no part of it
        case $section in
            args | env) ;;
            command) have_command=1 ;;
            stdin | stdout | stderr) target=$work/.case/$section; : >"$target" ;;
            exit)
                [[ $param =~ ^[0-9]+$ ]] || fail "--- exit needs a number"
                expected_exit=$param
                ;;
            terminal)
                # tamro runs on a pseudo-terminal of that size (harness/ptyrun.cpp): the stdin
                # section gives its steps, stdout is what the terminal showed.
                [[ $param =~ ^[0-9]+x[0-9]+$ ]] || fail "--- terminal needs COLUMNSxROWS"
                terminal=$param
                ;;
            unsanitized)
                # A case that needs the release build's stack depth or speed; the sanitizer
                # build (TAMRO_CASE_SANITIZED=1) reports it as skipped.
                if [[ ${TAMRO_CASE_SANITIZED:-0} == 1 ]]; then echo "skipped in the sanitizer build"; exit 77; fi
                ;;
            copy)
                # A file of the source tree (an example), copied under its own name with its mode.
                [[ -n $param && $param != /* && $param != *..* && -f $source_tree/$param ]] ||
                    fail "--- copy needs a file of the source tree"
                cp -p "$source_tree/$param" "$run/$(basename "$param")"
                ;;
            sparse)
                # A file whose lines (if any) are followed by a hole up to SIZE bytes (truncate's
                # sizes: 3G): a large file that takes no room. Made after the sections are read.
                [[ $param =~ ^([^[:space:]]+)[[:space:]]+([0-9]+[KMGT]?)$ ]] || fail "--- sparse needs PATH SIZE"
                param=${BASH_REMATCH[1]}
                [[ $param != /* && $param != *..* ]] || fail "--- sparse needs a relative path"
                sparse+=("$param" "${BASH_REMATCH[2]}")
                mkdir -p "$(dirname "$run/$param")"
                target=$run/$param
                : >"$target"
                ;;
            file | bytes)
                [[ -n $param && $param != /* && $param != *..* ]] || fail "--- $section needs a relative path"
                mkdir -p "$(dirname "$run/$param")"
                target=$run/$param
                : >"$target"
                ;;
            *) fail "unknown section --- $section" ;;
        esac
        continue
    fi
    case $section in
        '') [[ -z $line || $line == \#* ]] || fail "text before the first section: $line" ;;
        args) [[ -z $line ]] || { decode_word "$line"; args+=("$word"); } ;;
        command) [[ -z $line ]] || { decode_word "$line"; command+=("$word"); } ;;
        env) [[ -z $line ]] || { decode_word "$line"; envs+=("$word"); } ;;
        exit) [[ -z $line ]] || fail "text after --- exit: $line" ;;
        copy) [[ -z $line ]] || fail "text after --- copy: $line" ;;
        unsanitized) [[ -z $line ]] || fail "text after --- unsanitized: $line" ;;
        terminal) [[ -z $line ]] || fail "text after --- terminal: $line" ;;
        file | sparse) printf '%s\n' "$line" >>"$target" ;;
        stdin | stdout | stderr | bytes) decode_line "$line" "$target" ;;
    esac
done <"$case_file"
for e in "${envs[@]}"; do [[ $e =~ ^[^=]+= ]] || fail "bad env line: $e"; done
for ((k = 0; k < ${#sparse[@]}; k += 2)); do
    made=$run/${sparse[k]}
    # Where the file system cannot leave a hole (it would write the whole size), the case is
    # skipped rather than fill the disk.
    if ! truncate -s "${sparse[k + 1]}" "$made" 2>/dev/null || (($(du -k "$made" | cut -f1) > 1024)); then
        echo "skipped: the file system of $work makes no sparse files"
        exit 77
    fi
done

if [[ -n $script ]]; then
    cp "$case_dir/$script" "$run/$script"
    ((have_command)) || command=("$script")
elif ((!have_command)); then
    fail "no script and no --- command"
fi
argv=("${command[@]}" "${args[@]}")
if [[ $keep == --check ]]; then
    # The script the case runs: its own, or the file (or "-") its command names first.
    checked=${command[0]:-}
    if ((expected_exit != 0)) || [[ -n $terminal || -z $checked || ($checked == -* && $checked != -) ]] ||
        ! [[ $checked == - || -f $run/$checked || -f $run/$checked.qel ]]; then
        echo "not a script that runs to its end"
        exit 77
    fi
    argv=(--check "$checked")
    : >"$work/.case/stdout"
    : >"$work/.case/stderr"
fi

# A fresh, small environment; sanitizer settings pass through.
base_env=("PATH=/usr/local/bin:/usr/bin:/bin" "HOME=$run" "TMPDIR=$work")
for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    [[ -n ${!v:-} ]] && base_env+=("$v=${!v}")
done
# The test fixtures' modules, for DynamicLink by a bare name.
[[ -n ${TAMRO_CASE_LIBRARY_PATH:-} ]] && base_env+=("LD_LIBRARY_PATH=$TAMRO_CASE_LIBRARY_PATH")
stdin_file=$work/.case/stdin
[[ -f $stdin_file ]] || stdin_file=/dev/null

runner=()
if [[ -n $terminal ]]; then
    ptyrun=${TAMRO_PTYRUN:-$(dirname "$tamro")/tests/ptyrun}
    [[ -x $ptyrun ]] || fail "no terminal program at $ptyrun (set TAMRO_PTYRUN)"
    runner=("$ptyrun" "$terminal")
fi

(cd "$run" && exec env -i "${base_env[@]}" "${envs[@]}" timeout -k 5 "${TAMRO_CASE_TIMEOUT:-60}" \
    "${runner[@]}" "$tamro" "${argv[@]}" <"$stdin_file" >"$work/.case/actual_stdout" 2>"$work/.case/actual_stderr")
actual_exit=$?

# Shows bytes as the expectation file writes them, so a diff shows \r and \a.
visible() {
    sed -e 's/\\/\\\\/g' -e 's/\r/\\r/g' -e 's/\x07/\\a/g' -e 's/\t/\\t/g' "$1" | cat -v
}

status=0
for stream in stdout stderr; do
    expected=$work/.case/$stream
    [[ -f $expected ]] || : >"$expected"
    actual=$work/.case/actual_$stream
    if ! cmp -s "$expected" "$actual"; then
        echo "=== $stream differs (- expected, + actual):"
        diff -u --label expected --label actual <(visible "$expected") <(visible "$actual") | tail -n +3
        status=1
    fi
done
if ((actual_exit != expected_exit)); then
    if ((actual_exit == 124)); then
        echo "=== timed out"
    else
        echo "=== exit code $actual_exit, expected $expected_exit"
    fi
    status=1
fi
if ((status)); then
    printf '=== command (in a fresh directory):'
    printf ' %q' "$(basename "$tamro")" "${argv[@]}"
    echo
fi
exit $status
