#!/usr/bin/env bash
# Runs every fuzz target of a ZEQ_BUILD_FUZZ build for a given time each.
# Seeds: the documents the tests build and keep under tests/fixtures, the
# bundled templates. Findings are kept in BUILD/fuzz-findings/TARGET.
# Usage: tools/fuzz.sh BUILD_DIR SECONDS [TARGET...]
set -euo pipefail

build=$1
seconds=$2
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(txt html docx pptx odt odp xlsx xls pdf rtf doc template)

seed() {
    local target=$1 corpus=$2
    mkdir -p "$corpus"
    case $target in
        template) cp "$root"/Main/templates/* "$corpus"/ ;;
        txt) printf 'Zażółć gęślą jaźń\r\n' >"$corpus/seed.txt" ;;
        html) printf '<html><body><p>Za&oacute;&#322;&#x107; <b>ja</b></p><script>x</script></body></html>' \
            >"$corpus/seed.html" ;;
        rtf) printf '{\\rtf1\\ansi\\ansicpg1250 Za\\'"'"'bf\\u243?\\par {\\*\\fldinst x}}' >"$corpus/seed.rtf" ;;
        odt) cp "$root"/tests/fixtures/office/umowa.odt "$corpus"/ ;;
        odp) cp "$root"/tests/fixtures/office/prezentacja.odp "$corpus"/ ;;
        *) find "$root/tests/fixtures" -name "*.$target" -exec cp {} "$corpus"/ \; ;;
    esac
}

failed=0
for target in "${targets[@]}"; do
    corpus=$build/fuzz-corpus/$target
    findings=$build/fuzz-findings/$target
    [ -d "$corpus" ] || seed "$target" "$corpus"
    mkdir -p "$findings"
    echo "== fuzz_$target (${seconds} s)"
    if ! QT_QPA_PLATFORM=offscreen "$build/fuzz_$target" "$corpus" \
        -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 -max_len=262144 \
        -artifact_prefix="$findings/" -print_final_stats=1 2>"$build/fuzz_$target.log"; then
        echo "   finding: see $build/fuzz_$target.log and $findings"
        failed=1
    fi
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$build/fuzz_$target.log" || true
done
exit $failed
