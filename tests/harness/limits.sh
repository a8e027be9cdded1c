#!/bin/bash
# tests/harness/limits.sh — inputs too large to keep as script cases, made here: a 100 MB
# string built by doubling, 100,000 nested parentheses, blocks and ifs, a 100 MB source line,
# sources of random bytes with zero bytes, and a 50 MB file read line by line in bounded
# memory. Each ends as the language says or with message 67 (exit code 1), never by a signal
# or a sanitizer report. Relies on bash, coreutils and awk.
#
# Usage: limits.sh TAMRO
set -u
tamro=$1
[[ $tamro == /* ]] || tamro=$PWD/$tamro
work=$(mktemp -d "${TMPDIR:-/tmp}/tamro-limits.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
failed=0
check() {  # check NAME CONDITION-STATUS [DETAIL]
    if [[ $2 != 0 ]]; then echo "FAILED: $1 ${3:-}"; failed=1; else echo "ok: $1"; fi
}
# run SCRIPT [ARGS...]: status, out and err of the run (at most 10 minutes).
run() {
    timeout 600 "$tamro" "$@" > out.txt 2> err.txt
    status=$?
    out=$(cat out.txt) err=$(tr -d '\r' < err.txt)
}
memory_message="Insufficient Memory to continue operation."
# Under AddressSanitizer (TAMRO_CASE_SANITIZED=1) a record costs several times its size: the
# large sources may end in message 67 there, and freed memory waits in the quarantine unless
# that is turned off for the bounded-memory check.
sanitized=${TAMRO_CASE_SANITIZED:-0}

# A 100 MB string by doubling: 2^27 bytes.
cat > doubling.qel <<'QEL'
main() {
   s = "x";
   while (strlen(s) < 100000000) { t = ""; strcpy(t, s); strcat(s, t); }
   printf("%d\n", strlen(s));
}
QEL
run doubling.qel
check "100 MB string by doubling" "$([[ $status == 0 && $out == 134217728 ]]; echo $?)" "(status $status: $out $err)"

# 100,000 nested parentheses, blocks and ifs: each compiles and runs, or ends in message 67.
nest() {  # nest OPEN CLOSE INNER > file: 100,000 times OPEN, INNER, 100,000 times CLOSE (lines of 100)
    awk -v o="$1" -v c="$2" -v m="$3" 'BEGIN {
        for (i = 0; i < 100000; i++) printf "%s%s", o, i % 100 == 99 ? "\n" : ""
        printf "\n%s\n", m
        for (i = 0; i < 100000; i++) printf "%s%s", c, i % 100 == 99 ? "\n" : ""
        printf "\n" }'
}
{ echo 'main() { x = '; nest '(' ')' '1'; echo '; printf("%d\n", x); }'; } > parens.qel
{ echo 'main() '; nest '{' '}' 'puts("inner");'; } > blocks.qel
{ echo 'main() { x = 1; '; nest 'if (x) ' '' 'puts("inner");'; echo '}'; } > ifs.qel
{ echo 'main() { x = 1; '; nest 'if (x) {' '}' 'puts("inner");'; echo '}'; } > ifblocks.qel
for name in parens blocks ifs ifblocks; do
    run "$name.qel"
    check "100,000 nested: $name" \
        "$([[ ($status == 0 && ($out == 1 || $out == inner)) || ($status == 1 && $err == *"$memory_message"*) ]]; echo $?)" \
        "(status $status: ${out:0:80} ${err:0:200})"
done

# A 100 MB source line: compiled in pieces of 1000 characters; the global code then runs or
# ends in message 67.
awk 'BEGIN { s = "x=1;"; for (i = 0; i < 10; i++) s = s s; for (i = 0; i < 24414; i++) printf "%s", s; printf "y=2;\n" }' > line.qel
echo 'main() { printf("%d\n", y); }' >> line.qel
run line.qel
check "100 MB source line" "$([[ ($status == 0 && $out == 2) || ($status == 1 && $err == *"$memory_message"*) ]]; echo $?)" \
    "(status $status: ${out:0:80} ${err:0:200})"
awk 'BEGIN { printf "f() {"; s = "x=1;"; for (i = 0; i < 10; i++) s = s s; for (i = 0; i < 24414; i++) printf "%s", s; printf "}\nmain() { printf(\"compiled\\n\"); }\n" }' > function.qel
run function.qel
check "100 MB function on one line compiles" \
    "$([[ ($status == 0 && $out == compiled) || ($sanitized == 1 && $status == 1 && $err == *"$memory_message"*) ]]; echo $?)" \
    "(status $status: ${out:0:80} ${err:0:200})"

# Random bytes with zero bytes: an error report and exit code 1, or a run (no signal, no hang).
for seed in 1 2 3 4 5 6 7 8; do
    awk -v seed="$seed" 'BEGIN { srand(seed); for (i = 0; i < 65536; i++) printf "%c", int(rand() * 256) }' > random$seed.qel
    run "random$seed.qel"
    check "random bytes (seed $seed)" "$([[ $status == 0 || $status == 1 ]]; echo $?)" "(status $status: ${err:0:200})"
done
# Zero bytes alone, and zero bytes inside a valid program.
head -c 100000 /dev/zero > zeros.qel
run zeros.qel
check "zero bytes" "$([[ $status == 0 || $status == 1 ]]; echo $?)" "(status $status)"
printf 'main() {\0 printf("a\0b"); /*\0*/ x = 1;\0 }\n' > embedded.qel
run embedded.qel
check "zero bytes inside a program" "$([[ $status == 0 || $status == 1 ]]; echo $?)" "(status $status)"

# A 50 MB file read line by line with fgets in bounded memory: 771,012 lines of 68 bytes.
awk 'BEGIN { s = "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstu\n"; for (i = 0; i < 771012; i++) printf "%s", s }' > big.txt
cat > lines.qel <<'QEL'
HighWater()
{
   f = fopen("/proc/self/status", "r");
   kb = 0;
   while ((line = fgets(f)) != 0)
      if (strncmp(line, "VmHWM:", 6) == 0) kb = atoi(line + 6);
   fclose(f);
   return kb;
}
main()
{
   f = fopen("big.txt", "r");
   n = 0;
   bytes = 0;
   while ((line = fgets(f)) != 0) {
      bytes += strlen(line);
      if (++n == 1000) first = HighWater();
   }
   fclose(f);
   growth = HighWater() - first;
   printf("%d lines, %d bytes, %s\n", n, bytes, growth <= 1024 ? "bounded" : "grew");
}
QEL
ASAN_OPTIONS=${ASAN_OPTIONS:-}:quarantine_size_mb=0:thread_local_quarantine_size_kb=0 run lines.qel
check "50 MB file by fgets in bounded memory" \
    "$([[ $status == 0 && $out == "771012 lines, 52428816 bytes, bounded" ]]; echo $?)" "(status $status: $out ${err:0:200})"

exit $failed
