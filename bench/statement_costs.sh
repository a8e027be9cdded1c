#!/bin/bash
# bench/statement_costs.sh — machine instructions (callgrind) per statement or operation, each
# measured as a loop of N passes over the same loop with an empty body.
# Relies on bash and valgrind. Usage: bench/statement_costs.sh [TAMRO] (default build/tamro)
set -u
tamro=${1:-build/tamro}
N=20000
work=$(mktemp -d "${TMPDIR:-/tmp}/tamro-costs.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
count() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$tamro" "$1" 2>&1 >/dev/null |
          grep -o 'Collected : [0-9]*' | grep -o '[0-9]*$'; }
# case NAME SETUP BODY [FUNCTIONS]
case_file() { printf '%s\nmain() {\n %s\n for (i = 0; i < %d; i++) { %s }\n printf("%%d\\n", 0);\n}\n' \
                     "${4:-}" "$2" $N "$3" > "$work/$1.qel"; }
case_file empty "" ""
printf 'main() { n = 0; for (i = 0; i < %d; i++) n++; for (i = 0; i < %d; i++) n++; }\n' $N $N > "$work/for2.qel"
printf 'main() { n = 0; for (i = 0; i < %d; i++) n++; }\n' $N > "$work/for1.qel"
case_file int_hash "h = 0; c = 97;" "h = (h * 31 + c) % 1000003;"
case_file byte_hash "h = 0; c = 'a';" "h = (h * 31 + c) % 1000003;"
case_file int_range "n = 0; c = 97;" "if (c >= 'a' && c <= 'z') n++;"
case_file byte_range "n = 0; c = 'a';" "if (c >= 'a' && c <= 'z') n++;"
case_file int_product "s = 0; x = 3; y = 5;" "s += x * y;"
case_file float_product "s = 0.0; x = 1.5; y = 2.5;" "s += x * y;"
case_file int_elements "s = 0; for (k = 0; k < 4; k++) { a[k] = k; b[k] = k; } k = 2;" "s += a[k] * b[k];"
case_file float_2d "s = 0.0; for (k = 0; k < 4; k++) for (j = 0; j < 4; j++) { a[k][j] = 0.5; b[k][j] = 1.5; } k = 2; j = 1; m = 3;" \
          "s += a[m][k] * b[k][j];"
case_file call3 "x = 0; s = 1;" "x = 1 + f3(i, x, s);" "f3(a, b, c) { return a + b + c; }"
case_file call3_inline "x = 0; s = 1;" "x = 1 + (i + x + s);"
case_file struct_return "" "p = mk(i, 2);" "mk(a, b) { r.x = a; r.y = b; return r; }"
case_file struct_inline "" "r.x = i; r.y = 2; p = r;"
case_file member "for (k = 0; k < 4; k++) { t[k].left = k; t[k].right = 0; } k = 2;" "t[k].left = t[k].right + 1;"
base=$(count "$work/empty.qel")
echo "for pass with n++: $(( ($(count "$work/for2.qel") - $(count "$work/for1.qel")) / N ))"
for c in int_hash byte_hash int_range byte_range int_product float_product int_elements float_2d call3 call3_inline \
         struct_return struct_inline member; do
    echo "$c: $(( ($(count "$work/$c.qel") - base) / N ))"
done
