#!/bin/bash
# tests/harness/check_floors.sh — fails on an include that runs up a floor: platform/ includes
# nothing of the interpreter; callgate/ only platform/, itself and the C++ library (no POSIX).
# Usage: check_floors.sh SOURCE_ROOT
set -euo pipefail
root=$1
status=0

# check FOLDER REGEX-OF-ALLOWED-QUOTED-INCLUDES [standard-only]
check() {
    local folder=$1 allowed=$2 standardOnly=${3:-}
    local file line header
    for file in "$root/$folder"/*.h "$root/$folder"/*.cpp "$root/$folder"/*.S; do
        [[ -e $file ]] || continue
        while IFS= read -r line; do
            if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
                header=${BASH_REMATCH[1]}
                if ! [[ $header =~ $allowed ]]; then
                    echo "${file#"$root"/} includes \"$header\", above its floor"
                    status=1
                fi
            elif [[ -n $standardOnly && $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
                header=${BASH_REMATCH[1]}
                # The C++ library's headers have neither an extension nor a directory.
                if [[ $header == *.* || $header == */* ]]; then
                    echo "${file#"$root"/} includes <$header>: only platform/ uses the system's headers"
                    status=1
                fi
            fi
        done <"$file"
    done
}

check platform '^platform/'
check callgate '^(platform|callgate)/' standard-only
exit $status
