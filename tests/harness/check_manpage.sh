#!/bin/bash
# tests/harness/check_manpage.sh — docs/tamro.1 renders with man(1) without a warning, holds
# every section a user looks for, and names the options and variables the program knows.
# Relies on man-db and groff (installed by .ci/setup). Usage: check_manpage.sh [SOURCE-TREE]
set -u
cd "${1:-$(dirname "$0")/../..}" || exit 2
page=docs/tamro.1
export LC_ALL=C MANWIDTH=80

warnings=$(man --warnings -P cat -l "$page" 2>&1 >/dev/null)
strict=$(groff -man -ww -z "$page" 2>&1)
if [[ -n $warnings || -n $strict ]]; then
    echo "$page renders with warnings:"
    printf '%s\n' "$warnings" "$strict"
    exit 1
fi
text=$(man -P cat -l "$page" 2>/dev/null)
failed=0
for wanted in NAME SYNOPSIS DESCRIPTION "COMMAND LINE" OPTIONS ERRORS "EXIT STATUS" ENVIRONMENT FILES \
              --help --version QELPATH TAMRO_ESET "Code:" "#!/usr/bin/env tamro"; do
    if ! grep -qF -- "$wanted" <<<"$text"; then
        echo "$page: the rendered page lacks \"$wanted\""
        failed=1
    fi
done
((failed == 0)) && echo "$page renders without warnings"
exit $failed
