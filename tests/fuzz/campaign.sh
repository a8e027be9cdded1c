#!/bin/bash
# tests/fuzz/campaign.sh — one fuzzing session of one target, as tests/fuzz/README.md records
# them: libFuzzer in fork mode with one job (a finding is saved and the session goes on), the
# dictionary, the seeds from tests/scripts/ and the target's committed corpus, a time limit.
# Relies on a TAMRO_FUZZ build (build-fuzz/) and bash.
#
# Usage: campaign.sh TARGET SECONDS [WORK-DIRECTORY]  (TARGET: compile, run, literal, format, machine)
# FORK=0 runs in the one process instead (faster; ends at the first finding or at the memory
# limit, as the records that abandoned runs leave add up). INSTANCES=N runs N such processes side
# by side on the one work directory (they share its corpus), each started again after a finding
# (on the corpus alone) until the time is up, each with a log of its own (WORK/log/TARGET.TIME.N).
# BUILD names another fuzz build (build-fuzz-ub: UndefinedBehaviorSanitizer alone, the fast one
# for machine).
set -eu
target=$1 seconds=$2
source_tree=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-build-fuzz}
work=$(mkdir -p "${3:-$source_tree/$build/work}" && cd "${3:-$source_tree/$build/work}" && pwd)
fuzzer=$source_tree/$build/tests/fuzz_$target
[[ -x $fuzzer ]] || { echo "campaign: build $fuzzer first (tests/fuzz/README.md)" >&2; exit 2; }

# Seeds: the script cases and the examples for the script targets; the committed corpus always.
seeds=$work/seed/$target
mkdir -p "$seeds" "$work/corpus/$target" "$work/findings/$target"
if [[ $target == compile || $target == run || $target == machine ]]; then
    find "$source_tree/tests/scripts" "$source_tree/examples" -name '*.qel' -size -8k |
        while read -r f; do cp "$f" "$seeds/$(echo "${f#$source_tree/}" | tr / _)"; done
fi
cp "$source_tree/tests/fuzz/corpus/$target/"* "$seeds/" 2>/dev/null || true

# The process chdirs into its scratch folder: every path given is absolute. Leaks are by design
# (each input's records are left behind); a failed allocation returns null (message 67).
export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1:max_allocation_size_mb=512:handle_abort=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
fork=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
[[ ${FORK:-1} == 0 ]] && fork=()
# The machine target caps each input's child itself (and forks for each): no memory limit of
# libFuzzer's, whose malloc hook would act in the child; its dictionary adds the entries.
dict=$source_tree/tests/fuzz/qel.dict rss=3072
if [[ $target == machine ]]; then
    rss=0
    dict=$work/machine-$target.dict
    cat "$source_tree/tests/fuzz/qel.dict" "$source_tree/tests/fuzz/machine.dict" > "$dict"
fi
# Each fuzzing process makes its scratch folder here and removes it when it ends; what a killed
# job leaves goes with the session.
scratch=$work/scratch
mkdir -p "$scratch"
trap 'rm -rf "$scratch"' EXIT
fuzzer_command() {  # SECONDS [SEEDS]: the fuzzer's command line in $run
    run=("$fuzzer" "${fork[@]}" \
        -max_total_time="$1" -max_len=4096 -timeout=20 -rss_limit_mb="$rss" -close_fd_mask=3 \
        -print_final_stats=1 -dict="$dict" -artifact_prefix="$work/findings/$target/" \
        "$work/corpus/$target" "${@:2}")
}
instances=${INSTANCES:-0}
if (( instances == 0 )); then
    mkdir -p "$scratch/$target"
    fuzzer_command "$seconds" "$seeds"
    TAMRO_FUZZ_DIR=$scratch/$target "${run[@]}"
    exit
fi

# Side by side, in process: each instance runs until the time is up, started again after each
# finding (the finding is saved in WORK/findings/TARGET; the seeds only at its first start).
fork=()
end=$((SECONDS + seconds))
mkdir -p "$work/log"
logs=$work/log/$target.$(date -u +%Y%m%d-%H%M%S)
instance() {  # INDEX
    local folder=$scratch/$target.$1 log=$logs.$1 first=$seeds pid=
    trap 'kill "$pid" 2>/dev/null; wait "$pid"; exit' TERM
    while (( SECONDS + 5 < end )); do
        mkdir -p "$folder"
        fuzzer_command $((end - SECONDS)) ${first:+"$first"}
        TAMRO_FUZZ_DIR=$folder "${run[@]}" >> "$log" 2>&1 &
        pid=$!  # the fuzzer itself, which a TERM ends with its figures
        wait "$pid" || true
        first=
    done
}
for ((i = 1; i <= instances; ++i)); do instance "$i" & done
# At the end, or when stopped: the executions of every process of every instance, as the fuzzers'
# final figures count them.
trap 'kill $(jobs -p) 2>/dev/null || true; wait; rm -rf "$scratch"
      cat "$logs".* | awk "/^stat::number_of_executed_units:/ { n += \$2 } END { print \"campaign: \" n \" executions\" }"' EXIT
trap exit INT TERM
wait
