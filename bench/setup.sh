#!/bin/bash
# bench/setup.sh — installs what the measurements in bench/ use, from Debian's packages, when
# missing: the peer interpreters (Lua 5.4, LuaJIT, GNU awk, duktape; Python 3 and Perl come
# with the system), hyperfine, valgrind (callgrind) and GNU time (peak memory). Only for
# benchmarking: building and testing need none of it (.ci/setup installs those packages).
# Relies on dpkg-query and apt-get; runs apt-get through sudo when not root.
set -euo pipefail

packages=(lua5.4 luajit gawk duktape hyperfine valgrind time python3 perl)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
((${#missing[@]} == 0)) && exit 0

echo "Installing: ${missing[*]}"
sudo=()
(($(id -u) == 0)) || sudo=(sudo)
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
