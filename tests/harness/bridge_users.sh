#!/bin/bash
# tests/harness/bridge_users.sh — another user cannot stop the bridge: with the well-known name of
# a user's directory of shared services taken by a second account first (a directory of its own,
# a link to one, a file), that user's scripts still start Tamro2PM and use it, in a directory of
# their own that they remove when they end. Needs root to make the two accounts (removed again,
# with every file they made); skipped with a note otherwise. Relies on bash, coreutils, useradd,
# userdel and setpriv (util-linux).
#
# Usage: bridge_users.sh TAMRO TAMRO2PM FIXTURE-DIRECTORY
set -u
if [[ $(id -u) != 0 ]]; then
    echo "skipped: making the second account needs root (the tests run as $(id -un))"
    exit 77
fi
for tool in useradd userdel setpriv; do
    command -v $tool >/dev/null || { echo "skipped: no $tool here"; exit 77; }
done
abs() { [[ $1 == /* ]] && echo "$1" || echo "$PWD/$1"; }
tamro=$(abs "$1") helper=$(abs "$2") fixtures=$(abs "$3")
work=$(mktemp -d "${TMPDIR:-/tmp}/tamro-users.XXXXXX") || exit 2
victim=tamro-u$$ squatter=tamro-s$$
cleanup() {
    for account in "$victim" "$squatter"; do
        uid=$(id -u "$account" 2>/dev/null) || continue
        find /dev/shm -maxdepth 1 -user "$uid" -exec rm -rf {} + 2>/dev/null
        userdel "$account" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
for account in "$victim" "$squatter"; do
    useradd --system --no-create-home --shell /usr/sbin/nologin "$account" || { echo "skipped: useradd failed"; exit 77; }
done
vuid=$(id -u "$victim") vgid=$(id -g "$victim") suid=$(id -u "$squatter") sgid=$(id -g "$squatter")
as() {  # as UID GID COMMAND...: the command run as that account, with no inherited directory
    local uid=$1 gid=$2
    shift 2
    env -u TAMRO_SHARED_DIRECTORY LD_LIBRARY_PATH="$work" setpriv --reuid="$uid" --regid="$gid" --clear-groups -- "$@"
}
failed=0
check() {  # check NAME CONDITION-STATUS [DETAIL]
    if [[ $2 != 0 ]]; then echo "FAILED: $1 ${3:-}"; failed=1; else echo "ok: $1"; fi
}

# The programs where both accounts may run them.
cp "$tamro" "$helper" "$fixtures/libcallfixture.so" "$work/"
chmod 755 "$work"
cd "$work" || exit 2
cat > bridged.qel <<'QEL'
main()
{
   me = DynamicLink("callfixture", "CurrentPid", BIT32, CDECL);
   helper = PMInfo().Process;
   text = "stressed";
   PMDynamicLink("callfixture", "ReverseText", BIT32, CDECL, text);
   bad = 0;
   for (i = 0; i < 200; i++)
      if (PMDynamicLink("callfixture", "Weigh3", BIT32, CDECL, i, 7, 1) != i * 10000 + 701) bad++;
   printf("%d %s %d\n", helper != me && helper == PMDynamicLink("callfixture", "CurrentPid", BIT32, CDECL), text, bad);
}
QEL
chmod 644 bridged.qel

# The name of a user's directory: the squatter's own, made by a run of its own.
as "$suid" "$sgid" ./tamro 'PMInfo()' >/dev/null 2>&1
own=$(find /dev/shm -maxdepth 1 -user "$suid" -name "tamro-$suid-v*" -type d | head -1)
[[ -n $own ]]
check "the shared services live in a directory of the user" $? "(none in /dev/shm for uid $suid)"
name=/dev/shm/tamro-$vuid-${own##*/tamro-$suid-}

expected="1 desserts 0"
for squat in directory link file; do
    rm -rf "$name"
    case $squat in
        directory) as "$suid" "$sgid" mkdir -m 755 "$name" ;;
        link) as "$suid" "$sgid" ln -s "$own" "$name" ;;
        file) as "$suid" "$sgid" touch "$name" ;;
    esac
    [[ -e $name || -L $name ]] && [[ $(stat -c %u "$name") == "$suid" ]]
    check "$squat: the second account holds the name of the user's directory" $?
    out=$(as "$vuid" "$vgid" timeout 120 ./tamro bridged.qel 2>&1)
    rc=$?
    check "$squat: the user's script still uses Tamro2PM" $((rc != 0)) "(rc $rc: $out)"
    [[ $out == "$expected" ]]
    check "$squat: the calls carried out there answer" $? "($out)"
    left=$(find /dev/shm -maxdepth 1 -user "$vuid" -name "tamro-$vuid-*" | head -3)
    [[ -z $left ]]
    check "$squat: the user's own directory is gone with its last process" $? "($left)"
done
rm -rf "$name"

# Without a squatter the user keeps to the well-known name.
out=$(as "$vuid" "$vgid" timeout 120 ./tamro bridged.qel 2>&1)
[[ $out == "$expected" && -d $name && $(stat -c '%u %a' "$name") == "$vuid 700" ]]
check "unhindered, the user's directory has the well-known name, mode 0700" $? "($out)"
exit $failed
