#!/bin/bash
# tests/harness/check_install.sh — make install into a temporary DESTDIR puts tamro, its helper
# program (in lib/tamro) and its manual page under PREFIX; the installed tamro runs, finds
# scripts kept beside it (its home directory is where it was installed), starts the installed
# helper for a PM built-in, runs examples/greet through its "#!" line and fails on output it
# cannot write; make uninstall removes what was installed. Relies on make, coreutils and the build directory given.
# Usage: check_install.sh SOURCE-TREE BUILD-DIRECTORY
set -u
source_tree=$1
build=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tamro-install.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
destdir=$work/stage
prefix=/opt/tamro-test
failed=0
fail() { echo "install: $*"; failed=1; }

make -s -C "$source_tree" install BUILD="$build" DESTDIR="$destdir" PREFIX="$prefix" >"$work/log" 2>&1 ||
    { cat "$work/log"; fail "make install failed"; exit 1; }
bin=$destdir$prefix/bin
[[ -x $bin/tamro ]] || fail "no executable $bin/tamro"
[[ -f $destdir$prefix/share/man/man1/tamro.1 ]] || fail "no manual page in share/man/man1"
helper=$destdir$prefix/lib/tamro/Tamro2PM.exe
[[ -x $helper ]] || fail "no helper program $helper"
[[ -e $bin/Tamro2PM.exe ]] && fail "the helper is in bin/ too"

# The installed program runs from anywhere, with a small environment.
mkdir -p "$work/elsewhere"
cd "$work/elsewhere" || exit 2
run() { env -i PATH=/usr/bin:/bin HOME="$work" LC_ALL=C ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} \
        ${UBSAN_OPTIONS:+UBSAN_OPTIONS=$UBSAN_OPTIONS} "$bin/tamro" "$@"; }
out=$(run 'printf("%d\n", 6 * 7)')
[[ $out == 42 ]] || fail "the installed tamro printed \"$out\" for 6 * 7"
# A script beside the program is found through the home directory, after the current one.
printf 'main(argc, argv) { printf("%%s\\n", argv[0]); }\n' >"$bin/besides.qel"
out=$(run besides)
[[ $out == "$bin/besides.qel" ]] || fail "a script beside the installed program ran as \"$out\""
rm -f "$bin/besides.qel"
# An executable script with "#!/usr/bin/env tamro" runs as a command once tamro is on PATH.
cp -p "$source_tree/examples/greet" "$work/elsewhere/greet"
out=$(env -i PATH="$bin:/usr/bin:/bin" HOME="$work" LC_ALL=C ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} \
      ${UBSAN_OPTIONS:+UBSAN_OPTIONS=$UBSAN_OPTIONS} ./greet Ada)
[[ $out == "Hello, Ada!" ]] || fail "./greet with the installed tamro on PATH printed \"$out\""
# The installed tamro starts the installed helper (lib/tamro) for a PM built-in.
out=$(run 'pm = PMInfo(); l = processlist(); for (k = 0; l[k].id != pm.Process; k++); printf("%s\n", l[k].name)' 2>&1)
[[ $out == "$helper" ]] || fail "PMInfo ran the helper \"$out\""
# Output that cannot be written is a failure of the run.
if run 'printf("lost\n")' >/dev/full 2>"$work/full.err"; then
    fail "writing to /dev/full ended with exit code 0"
elif ! grep -q "Cannot write to standard output: No space left on device." "$work/full.err"; then
    fail "writing to /dev/full reported: $(cat "$work/full.err")"
fi

make -s -C "$source_tree" uninstall DESTDIR="$destdir" PREFIX="$prefix" >"$work/log" 2>&1 ||
    { cat "$work/log"; fail "make uninstall failed"; }
left=$(find "$destdir" -type f)
[[ -z $left ]] || fail "make uninstall left: $left"
((failed == 0)) && echo "installed into DESTDIR, ran, uninstalled"
exit $failed
