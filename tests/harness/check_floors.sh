#!/bin/bash
# tests/harness/check_floors.sh — the floors hold: no source file includes a header of a floor
# above its own. The order, lowest first (the same as the object libraries in CMakeLists.txt):
#   platform  callgate  base  values  compiler  interp  builtins clib os2 pmbridge  driver
# platform/ includes nothing of the interpreter; callgate/ only platform/; above platform/ no
# file includes a system header (only the C and C++ libraries'); tamro2pm/, a program
# of its own, only platform/, callgate/ and the protocol header pmbridge/protocol.h.
# Relies on bash, git (the tracked files) and grep. Usage: check_floors.sh [SOURCE-TREE]
set -u
cd "${1:-$(dirname "$0")/../..}" || exit 2

declare -A floor=([platform]=0 [callgate]=1 [base]=2 [values]=3 [compiler]=4 [interp]=5
                  [builtins]=6 [clib]=6 [os2]=6 [pmbridge]=6 [driver]=7)
failed=0
while IFS= read -r file; do
    top=${file%%/*}
    [[ -n ${floor[$top]+x} || $top == tamro2pm ]] || continue
    while IFS= read -r line; do
        number=${line%%:*}
        header=$(sed -E 's/^[^"]*"([^"]+)".*/\1/' <<< "${line#*:}")
        used=${header%%/*}
        [[ $header == */* ]] || continue
        if [[ $top == tamro2pm ]]; then
            case $used in
                platform | callgate | tamro2pm) continue ;;
            esac
            [[ $header == pmbridge/protocol.h ]] && continue
        elif [[ $top == platform ]]; then
            [[ $used == platform ]] && continue
        elif [[ $top == callgate ]]; then
            [[ $used == platform || $used == callgate ]] && continue
        else
            [[ -z ${floor[$used]+x} ]] && continue  # not a floor of the interpreter
            (( ${floor[$used]} <= ${floor[$top]} )) && [[ $used != callgate || $top != base ]] && continue
        fi
        echo "$file:$number: includes \"$header\", a floor above $top/"
        failed=1
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
    # Above platform/ no file calls a system service directly: of the angle-bracket headers it
    # uses only the C and C++ libraries' (no extension, no directory: <cstdio>, <array>).
    if [[ $top != platform ]]; then
        while IFS= read -r line; do
            header=$(sed -E 's/^[^<]*<([^>]+)>.*/\1/' <<< "${line#*:}")
            [[ $header == *.* || $header == */* ]] || continue
            echo "$file:${line%%:*}: includes <$header>: only platform/ uses the system's headers"
            failed=1
        done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*<' "$file")
    fi
done < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.S')
((failed == 0)) && echo "every include stays on its floor or below"
exit $failed
