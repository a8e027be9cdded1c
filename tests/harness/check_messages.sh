#!/bin/bash
# tests/harness/check_messages.sh — every numbered message that docs/messages.md describes is
# given by a script that does what its entry names as the cause: a table of scripts and the
# message each must end with (read from the tool form, PATH:LINE: error N: TEXT). A message that
# no script can provoke stands in the list of exceptions with its reason; a message of the docs
# that is neither provoked nor excepted fails the test.
# Relies on bash, coreutils and grep; the build directory gives tamro and Tamro2PM.exe.
# Usage: check_messages.sh SOURCE-TREE TAMRO
set -u
source_tree=$(cd "$1" && pwd)
tamro=$2
[[ $tamro == /* ]] || tamro=$PWD/$tamro
work=$(mktemp -d "${TMPDIR:-/tmp}/tamro-messages.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
failed=0
declare -A verified=()

# Fixtures the scripts use: a directory, a file that includes itself.
mkdir -p folder
printf '#include "self.qel"\n' > self.qel

# run N FRAGMENT ENV SCRIPT [ARGUMENTS...]: the script (printf %b text) runs as m.qel with the
# arguments after the options; the first line of standard error must be error N, and hold the
# fragment when one is given; the exit code must be 1.
run() {
    local n=$1 fragment=$2 environment=$3 script=$4
    shift 4
    printf '%b\n' "$script" > m.qel
    local err status
    err=$(env $environment "$tamro" --messages=gnu "$@" m.qel 2>&1 >/dev/null </dev/null)
    status=$?
    local first=${err%%$'\n'*}
    if [[ $first =~ ^(m\.qel:[0-9]+|tamro|[^:]+:[0-9]+):\ error\ ([0-9]+):\ (.*)$ ]] && ((BASH_REMATCH[2] == n)) &&
       [[ -z $fragment || $first == *"$fragment"* ]] && ((status == 1)); then
        verified[$n]=1
    else
        echo "FAILED: message $n${fragment:+ ($fragment)} from: $script"
        echo "        gave (exit $status): $err"
        failed=1
    fi
}
provoke() { run "$1" "" "" "$2"; }                    # provoke N SCRIPT
provoke_text() { run "$1" "$2" "" "$3"; }             # provoke_text N FRAGMENT SCRIPT
provoke_env() { run "$1" "" "$2" "$3"; }              # provoke_env N NAME=VALUE SCRIPT
reason() { verified[$1]=1; }                          # a text used inside another, seen there

# ---- Running and exiting -----------------------------------------------------------------------
provoke 13 'ending() { exit(2); }\nmain() { atexit("ending"); }'
run 122 'Unknown form of messages "json"' "" 'x = 1;' --messages=json
# ---- Compiling -------------------------------------------------------------------------------
provoke 14 '#pragma once'
provoke 14 '#define'
provoke 15 'f(1) { }'
provoke 15 'f(COUNT) { }'
provoke_text 21 'Unmatched block "{"' 'if (1) { x = 1;'
provoke_text 21 'Unmatched function call "("' 'f() { x = g(1; }'
provoke_text 21 'Unmatched grouping "("' 'f() { x = (1; }'
provoke_text 21 'Unmatched array "["' 'f() { x = a[1; }'
provoke_text 21 'Unmatched conditional "?"' 'f() { x = 1 ? 2; }'
reason 16; reason 17; reason 18; reason 19; reason 20
provoke 22 'x = 1; */'
provoke 23 'main() { switch (1) { case : x = 1; } }'
provoke 24 'main() { switch (1) { case -1: x = 1; } }'
provoke 24 'x = 1 : 2;'
provoke 26 'main() { } }'
provoke 27 'x = 1);'
provoke 28 'x = 1];'
provoke 29 's = "abc;'
provoke 30 '/* x = 1;'
provoke 31 'main() { x = 1;'
provoke 31 'main() { if (1) { x = 1; }'
# ---- Expressions, operators and calls ----------------------------------------------------------
provoke 32 'f(a, b) { }\nmain() { f(1, , 2); }'
provoke 32 'f(a, b) { }\nmain() { f(1,); }'
provoke 33 'a[1] = 1; x = a[];'
provoke 33 'a[1] = 1; x = a[q];'
provoke 33 'a[1] = 1; x = a["x"];'
provoke 34 'x = 5; y = x[0];'
provoke 34 's.a = 1; y = s[0];'
provoke 35 's.a = 1; y = s.;'
provoke 36 'x = 5; y = x.name;'
provoke 36 'x = "text"; y = x.name;'
provoke 36 'a = {1, 2}; y = a.x;'
provoke 37 'main() { if ; }'
provoke 37 'main() { for (; = 1;) ; }'
provoke 37 'main() { while * 2 ; }'
provoke 37 'main() { do x = 1; while * 2; }'
provoke 38 'x = ;'
provoke 38 'x = 1 + ;'
provoke 38 'main() { if () x = 1; }'
provoke 38 'x = * 3;'
provoke 38 'x = ();'
provoke 38 'main() { switch (1) { case (): x = 1; } }'
provoke 39 'x = (1 2);'
provoke 40 'x = !;'
provoke 40 'x = 1 + -;'
provoke 40 'x = ++;'
provoke 41 'x = 1 ? : 2;'
provoke 41 'x = 0 ? 1 : ;'
provoke 42 'x = 1 ? 2 3 : 4;'
provoke 42 'x = 1 ? 2 ; 3 : 4;'
provoke 43 'x = 1 && ;'
provoke 43 'x = 0 || ;'
provoke 44 'nosuch();'
provoke 44 'main() { atexit("nosuch"); }'
provoke 44 'a = {2, 1}; qsort(a, "nosuch");'
provoke 45 'f(a, b) { return b; }\nmain() { f(1); }'
provoke 45 'main() { printf("%d\\n"); }'
provoke 45 'f(a) { va_start(l, a); x = va_arg(l); }\nmain() { f(1); }'
provoke 46 'main() { goto nowhere; }'
provoke 47 'x = "a" + "b";'
provoke 49 'x = 1 / 0;'
provoke 49 'x = 5; x %= 0;'
provoke 49 'x = div(1, 0);'
provoke 50 's = "ab"; x = s * 2;'
provoke 50 's = "ab"; x = -s;'
provoke 50 's = "ab"; x = ~s;'
provoke 50 's = "ab"; x = s & 1;'
provoke 51 's.a = 1; x = s + 1;'
provoke 51 's.a = 1; x = s < 1;'
provoke 51 's.a = 1; x = s & 1;'
provoke 52 'x = 1; 5 = x;'
provoke 52 'i = 1; x = -i++;'
provoke 52 'f() { return 1; }\nmain() { f() = 2; }'
# ---- Files and includes ------------------------------------------------------------------------
provoke 54 '#include "nosuch.qel"'
provoke 55 '#include nosuch'
provoke 56 '#include "nosuch'
provoke 57 '#include "a.qel,qel,,,,x"'
provoke 120 '#include "self.qel"'
provoke 121 '#include "/dev/zero"'
provoke 125 '#include "folder"'
# ---- Statements and the interpreter ------------------------------------------------------------
provoke 60 'main() { do x = 1; }'
provoke 61 'main() { for (x) ; }'
provoke 61 'main() { for x; }'
provoke 62 'main() { switch { } }'
provoke 63 'main() { switch (1) x = 1; }'
provoke 64 'main() { switch (1) { case ; } }'
provoke 65 'main() { goto ; }'
provoke 66 'main() { break; }'
provoke 66 'main() { continue; }'
provoke 66 'main() { else x = 1; }'
provoke 66 'main() { case 1: ; }'
provoke 66 'main() { default: ; }'
provoke 66 'main() { * 2; }'
provoke 66 'main() { = 1; }'
provoke 67 'a[2000000000] = 1;'
# An endless recursion needs the release build's stack depth (the sanitizer build's ends sooner).
[[ -n ${TAMRO_CASE_SANITIZED:-} ]] || provoke 67 'f(n) { return f(n + 1); }\nmain() { f(1); }'
# ---- Values and arrays -------------------------------------------------------------------------
provoke 69 's.a = 1; if (s) x = 1;'
provoke 69 's.a = 1; x = s && 1;'
provoke 69 's.a = 1; x = s ? 1 : 2;'
provoke 51 's.a = 1; x = !s;'
provoke 70 'x = y;'
provoke 71 'f() { }\nmain() { x = f(); }'
provoke 71 'f() { }\nmain() { while (f()) ; }'
provoke 71 'main() { switch (1) { case x: y = 1; } }'
provoke 72 'x[3]; x = 5;'
provoke 73 'a = {1, 2}; a[0] = "s";'
provoke 73 's.a = 1; a = "ab"; a[0] = s;'
provoke 74 'a = {1, , 2};'
provoke 75 'a = {{1, 2}, 5};'
provoke 76 'a = {1 2};'
provoke 77 'x = 1.5 % 2;'
provoke 77 'x = 1.5; x <<= 1;'
# ---- Built-in arguments and spans --------------------------------------------------------------
provoke_text 111 'Must not be an array' 'x = abs("12");'
provoke_text 111 'Must not be an array' 'x = {1, 2}; y = abs(x);'
reason 78
provoke 79 'a = "abc"; SetArraySpan(a, -1);'
provoke 79 'b = "abc"; BLObSize(b, 0);'
provoke 80 'a = "abc"; SetArraySpan(a, 1, 2);'
# ---- The C library -----------------------------------------------------------------------------
provoke 81 'fputs("x", 5);'
provoke 81 'f = fopen("m.qel", "r"); fclose(f); fgetc(f);'
provoke 81 'fputs("x", "not a stream");'
provoke 82 'printf("%ld", 1);'
provoke 82 'printf("%p", 1);'
provoke 83 'sscanf("ab", "%0s", s);'
provoke 84 'sscanf("ab", "%[ab", s);'
provoke 85 'sscanf("1", "%ld", x);'
provoke 86 'assert(0);'
provoke 87 'va_end(5);'
provoke 88 'f(a) { va_start(l, b); }\nmain() { f(1); }'
provoke 89 'fsetpos(stdin, 5);'
provoke 90 'f(a, b) { }\nmain() { a = {2, 1}; qsort(a, "f"); }'
provoke 90 'f(a, b) { return "x"; }\nmain() { a = {2, 1}; qsort(a, "f"); }'
provoke 91 'f(a, b) { return a - b; }\nmain() { a = {2, 1}; qsort(a, 5, "f"); }'
provoke 91 'f(a, b) { return a - b; }\nmain() { a = {1, 2}; y = bsearch(1, a, 5, "f"); }'
provoke 124 'freopen("/dev/full", "w", stdout); printf("lost");'
provoke 124 'f = fopen("/dev/full", "w"); fputs("lost", f);'
# ---- System functions --------------------------------------------------------------------------
provoke 92 'spawn(99, "true");'
provoke 93 's.a = 1; spawn(P_WAIT, "true", s);'
provoke 94 's.a = 1; x = pointer(s);'
provoke 94 'x = pointer(y);'
provoke 94 'a = {{1}, {2}}; x = pointer(a);'
provoke 96 'DynamicLink("libc.so.6", "strlen", 99, CDECL, "a");'
provoke 97 'DynamicLink("libc.so.6", "strlen", BIT32, 99, "a");'
provoke 98 'DynamicLink("nosuchmodule", "x", BIT32, CDECL);'
provoke 100 'DynamicLink("libc.so.6", "nosuchprocedure", BIT32, CDECL);'
provoke 101 's.a = 1; DynamicLink("libc.so.6", "strlen", BIT32, CDECL, s);'
provoke 101 'a = {1, 2}; DynamicLink("libc.so.6", "strlen", BIT32, CDECL, a);'
provoke 102 'somMethod(1, 2);'
provoke_text 127 'ended with exit code 0 before it completed the request' 'PMDynamicLink("libc.so.6", "exit", BIT32, CDECL, 0);'
provoke 123 'DynamicLink("libc.so.6", "strlen", BIT32, CDECL, 4);'
provoke 123 'DynamicLink("libc.so.6", "abort", BIT32, CDECL);'
provoke 123 'PMDynamicLink("libc.so.6", "strlen", BIT32, CDECL, 4);'
# The helper missing: a copy of tamro in a folder without it (nor ../lib/tamro).
mkdir -p alone/bin
cp "$tamro" alone/bin/tamro
saved=$tamro
tamro=$work/alone/bin/tamro
provoke 103 'x = PMInfo();'
# A helper that ends at once, without answering.
printf '#!/bin/sh\nexit 0\n' > alone/bin/Tamro2PM.exe
chmod +x alone/bin/Tamro2PM.exe
provoke_text 126 'ended with exit code 0 before it answered' 'x = PMInfo();'
tamro=$saved
# ---- Argument checks, BLObs and the environment ------------------------------------------------
provoke_text 111 'Must be a whole number' 'x = Directory("*", 0, 1.5);'
provoke_text 111 'Must be numeric' 's.a = 1; x = abs(s);'
provoke_text 111 'Must be numeric' 'x = abs(y);'
provoke_text 111 'Must not be an array' 'x = sqrt("a");'
provoke_text 111 'Must be LONG' 't = 5; x = ctime(byte(t));'
provoke_text 111 'Must be an array of characters' 'x = strlen(5);'
provoke_text 111 'Must be an array' 'x = GetArraySpan(5);'
provoke_text 111 'Must be a structure' 'x = mktime(5);'
reason 105; reason 106; reason 107; reason 108; reason 109; reason 110
provoke 112 'x = strlen("a", "b");'
provoke 113 'b = "abcd"; x = BLObGet(b, 0, -20);'
provoke 114 'b = "ab"; x = BLObPut(c, 0, b, 10);'
provoke 114 'b = "ab"; fwrite(b, 10, stdout);'
provoke 114 'b = "ab"; poke(pointer(b), b, 10);'
provoke 115 'b = "ab"; x = BLObGet(b, 0, UWORD32);'
provoke 116 'b = "abcd"; x = BLObGet(b, -1, UWORD8);'
provoke_env 118 'LIST[x]=1' 'y = LIST;'
provoke_env 118 'POS.=3' 'y = POS;'
provoke 119 'x = peek(4, UWORD8);'
provoke 119 'poke(4, 1, UWORD8);'
provoke 119 'x = PMpeek(0);'
provoke 119 'PMpoke(0, 1);'

# The described form's location line (message 68), read from one report in that form.
printf 'main()\n{\n   x = 1 / 0;\n}\n' > m.qel
err=$("$tamro" m.qel 2>&1 >/dev/null)
if [[ $err == *'Error near: File "m.qel", Line Number 3' ]]; then verified[68]=1; else
    echo "FAILED: message 68 after a report in the described form: $err"; failed=1; fi

# No script provokes these; each entry says so.
declare -A excepted=(
    [53]="an internal check of the operator walk"
    [58]="an internal check of the variable stack"
    [59]="an internal check of the variable stack"
    [95]="a failure of the system's process-status call"
    [99]="no call gates exist on this system"
    [104]="a failure of the bridge's event semaphore (a helper that ends or takes no message is 127)"
    [117]="a failure of the system's process information"
)
for n in "${!excepted[@]}"; do verified[$n]=1; done

# Every numbered message of the docs, from 13 on (1 to 12 are the usage screen), is covered.
while read -r n; do
    ((n >= 13)) || continue
    [[ -n ${verified[$n]:-} ]] || { echo "FAILED: no script provokes message $n of docs/messages.md"; failed=1; }
done < <(sed -n 's/^### \([0-9][0-9]*\).*/\1/p' "$source_tree/docs/messages.md")

((failed == 0)) && echo "${#verified[@]} messages given by the causes docs/messages.md names"
exit $failed
