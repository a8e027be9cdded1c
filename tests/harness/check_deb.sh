#!/bin/bash
# tests/harness/check_deb.sh — make deb builds the Debian package; unpacked into a temporary root
# (dpkg-deb -x) it holds tamro in /usr/bin, Tamro2PM.exe in /usr/lib/tamro, the manual page and
# stripped programs; its Depends names the package of every shared library the programs load;
# the unpacked tamro runs a script whose PMInfo() goes through the unpacked helper. Leaves
# nothing behind (the package is made in the temporary directory).
# Relies on make, cpack, dpkg-deb, dpkg (-S), ldd, readelf, procps (pgrep) and the build directory.
# Usage: check_deb.sh SOURCE-TREE BUILD-DIRECTORY
set -u
source_tree=$1
build=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tamro-deb.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "deb: $*"; failed=1; }

make -s -C "$source_tree" deb BUILD="$build" DEB_DIR="$work/package" >"$work/log" 2>&1 ||
    { cat "$work/log"; fail "make deb failed"; exit 1; }
debs=("$work"/package/tamro_*.deb)
((${#debs[@]} == 1)) && [[ -f ${debs[0]} ]] || { fail "make deb made no one package: ${debs[*]}"; exit 1; }
deb=${debs[0]}
[[ $(ls -A "$work/package") == "$(basename "$deb")" ]] || fail "make deb left more than the package: $(ls -A "$work/package")"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == tamro ]] || fail "Package: $(field Package)"
[[ $(field Version) == 1.006 ]] || fail "Version: $(field Version)"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "Architecture: $(field Architecture)"

root=$work/root
dpkg-deb -x "$deb" "$root" || { fail "dpkg-deb -x failed"; exit 1; }
for f in usr/bin/tamro usr/lib/tamro/Tamro2PM.exe; do
    [[ -x $root/$f ]] || { fail "no program /$f"; continue; }
    readelf -S "$root/$f" | grep -q '\.symtab' && fail "/$f is not stripped"
done
[[ -f $root/usr/share/man/man1/tamro.1 ]] || fail "no manual page /usr/share/man/man1/tamro.1"
[[ -f $root/usr/share/doc/tamro/messages.md ]] || fail "no /usr/share/doc/tamro/messages.md"
[[ -e $root/usr/bin/Tamro2PM.exe ]] && fail "the helper is in /usr/bin too"

# Every shared library the programs load comes from a package that Depends names.
depends=$(field Depends)
for f in usr/bin/tamro usr/lib/tamro/Tamro2PM.exe; do
    while read -r library; do
        owner=$(dpkg -S "$library" 2>/dev/null | head -1 | cut -d: -f1)
        if [[ -z $owner ]]; then
            owner=$(dpkg -S "$(readlink -f "$library")" 2>/dev/null | head -1 | cut -d: -f1)
        fi
        [[ -n $owner ]] || { fail "/$f loads $library, which no package holds"; continue; }
        [[ ", $depends," == *", $owner "* || ", $depends," == *", $owner,"* ]] ||
            fail "/$f loads $library of $owner, which Depends ($depends) does not name"
    done < <(ldd "$root/$f" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }')
done

# The unpacked program runs from its place and starts the unpacked helper for PMInfo.
cd "$work" || exit 2
run() { env -i PATH=/usr/bin:/bin HOME="$work" LC_ALL=C "$root/usr/bin/tamro" "$@"; }
[[ $(run --version) == "Tamro: Qel interpreter version 1.006.linux" ]] || fail "--version printed $(run --version)"
cat > pm.qel <<'QEL'
main()
{
   me = Info();
   pm = PMInfo();
   list = processlist();
   for (k = 0; k <= GetArraySpan(list) && list[k].id != pm.Process; k++);
   printf("helper %d, its parent %d\n", pm.Process > 0 && pm.Process != me.Process, list[k].parent == me.Process);
   printf("%s\n", list[k].name);
}
QEL
out=$(run pm.qel 2>&1)
[[ $out == $'helper 1, its parent 1\n'"$root/usr/lib/tamro/Tamro2PM.exe" ]] || fail "PMInfo through the installed helper gave: $out"
pgrep -f "$root/usr/lib/tamro/Tamro2PM.exe" >/dev/null && fail "the helper still runs after tamro ended"

((failed == 0)) && echo "the package builds, unpacks and runs with its helper"
exit $failed
