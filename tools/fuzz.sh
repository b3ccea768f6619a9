#!/usr/bin/env bash
# Runs every fuzz target of a ZEQ_BUILD_FUZZ build for a given time each,
# FUZZ_JOBS targets at once. Seeds: the documents fuzz_seeds builds, those
# kept under tests/fixtures, the bundled templates and the kept ones. A
# target's corpus grows from run to run in BUILD/fuzz-corpus/TARGET;
# findings are kept in BUILD/fuzz-findings/TARGET.
# Usage: tools/fuzz.sh BUILD_DIR SECONDS [TARGET...]
set -euo pipefail

build=$1
seconds=$2
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${FUZZ_JOBS:-$(nproc)}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(txt html docx pptx odt odp xlsx xls pdf rtf doc template
    docx_parts pptx_parts odt_parts odp_parts xlsx_parts)

seeds=$build/fuzz-seeds
rm -rf "$seeds"
QT_QPA_PLATFORM=offscreen "$build/fuzz_seeds" "$seeds"

seed() {
    local target=$1 corpus=$2
    mkdir -p "$corpus"
    cp "$seeds/$target"/* "$corpus"/
    case $target in
        template) cp "$root"/Main/templates/* "$root"/tests/fixtures/fuzz/templates/* "$corpus"/ ;;
        *) find "$root/tests/fixtures" -name "*.$target" -exec cp {} "$corpus"/ \; ;;
    esac
}

run() {
    local target=$1
    local corpus=$build/fuzz-corpus/$target findings=$build/fuzz-findings/$target
    [ -d "$corpus" ] || seed "$target" "$corpus"
    mkdir -p "$findings"
    local options=()
    case $target in
        # Whole stacks, slower to take, let the libgsf suppression match.
        doc | xls) export ASAN_OPTIONS=fast_unwind_on_malloc=0 ;;
        template) options+=(-dict="$root/fuzz/template.dict") ;;
        *_parts) options+=(-dict="$root/fuzz/package.dict") ;;
    esac
    LSAN_OPTIONS=suppressions="$root/fuzz/lsan.supp" QT_QPA_PLATFORM=offscreen \
        "$build/fuzz_$target" "$corpus" "${options[@]}" \
        -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 -max_len=262144 \
        -artifact_prefix="$findings/" -print_final_stats=1 >"$build/fuzz_$target.log" 2>&1
}

report() {
    local target=$1 status=$2
    if [ "$status" -eq 0 ]; then
        echo "== fuzz_$target: no finding in $seconds s"
    else
        echo "== fuzz_$target: finding, see $build/fuzz_$target.log and $build/fuzz-findings/$target"
    fi
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$build/fuzz_$target.log" || true
}

declare -A running=()
failed=0
finish_one() {
    local pid status=0
    wait -n -p pid "${!running[@]}" || status=$?
    report "${running[$pid]}" "$status"
    [ "$status" -eq 0 ] || failed=1
    unset "running[$pid]"
}

for target in "${targets[@]}"; do
    [ ${#running[@]} -lt "$jobs" ] || finish_one
    run "$target" &
    running[$!]=$target
done
while [ ${#running[@]} -gt 0 ]; do finish_one; done
exit $failed
