#!/bin/bash
# tests/harness/check_cases.sh — tamro --check finds nothing in a script that runs: every script
# case that runs to exit code 0 is checked (run_case.sh --check), and so is every example. The
# cases of scripts/check/ are about the check itself (some run scripts with mistakes in code that
# never runs) and are left out.
# Relies on run_case.sh and bash. Usage: check_cases.sh TAMRO SOURCE_TREE
set -u
tamro=$1
tree=$2
failed=0 checked=0
while IFS= read -r -d '' case_file; do
    out=$(bash "$tree/tests/harness/run_case.sh" "$tamro" "$case_file" --check 2>&1)
    case $? in
        0) ((checked++)) ;;
        77) ;;
        *) ((failed++)); echo "--- ${case_file#"$tree/"}"; echo "$out" ;;
    esac
done < <(find "$tree/tests/scripts" -path "$tree/tests/scripts/check" -prune -o -name '*.expect' -print0 | sort -z)
# The examples, as they stand in the tree.
for example in "$tree"/examples/*; do
    [[ -f $example && $example != *.md && $example != *.txt && $example != *.csv ]] || continue
    ((checked++))
    if ! out=$(cd "$tree/examples" && "$tamro" --check "$(basename "$example")" 2>&1) || [[ -n $out ]]; then
        ((failed++))
        echo "--- ${example#"$tree/"}"
        echo "$out"
    fi
done
echo "$checked scripts checked, $failed with findings"
((failed == 0))
