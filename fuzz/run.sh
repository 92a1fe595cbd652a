#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs each of them for the
# given number of seconds (default 60), all four at once. Fails when a
# harness finds a crash; the reproducer is left in <build>/artifacts/.
#
#   fuzz/run.sh [seconds]
#   RANDVEEG_FUZZ_BUILD=/path/to/build fuzz/run.sh 1800
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${RANDVEEG_FUZZ_BUILD:-build/fuzz}

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DRANDVEEG_FUZZ=ON -DRANDVEEG_TESTS=OFF -DRANDVEEG_WERROR=ON >/dev/null
if ! cmake --build "$build" -j4 --target fuzz_linecount fuzz_linereader fuzz_run fuzz_check_lines >"$build/build.log" 2>&1; then
    cat "$build/build.log"
    exit 1
fi

# Inputs long enough to cross the blocks and reads of about 16 KiB that the
# harnesses choose and the scan's line limit (16,384 characters), where
# boundaries and the pieces of a long line matter; the whole run has its own
# filler for that.
declare -A maxLength=([fuzz_linecount]=40000 [fuzz_linereader]=20000 [fuzz_run]=4096 [fuzz_check_lines]=4096)

mkdir -p "$build/artifacts"
pids=()
for harness in fuzz_linecount fuzz_linereader fuzz_run fuzz_check_lines; do
    # New inputs go to a scratch corpus; the seeds in fuzz/corpus stay as they are.
    mkdir -p "$build/corpus/$harness"
    "$build/fuzz/$harness" "$build/corpus/$harness" "fuzz/corpus/$harness" \
        -max_total_time="$seconds" -max_len="${maxLength[$harness]}" -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$harness-" \
        >"$build/$harness.log" 2>&1 &
    pids+=($!)
done

status=0
harnesses=(fuzz_linecount fuzz_linereader fuzz_run fuzz_check_lines)
for i in "${!pids[@]}"; do
    harness=${harnesses[$i]}
    if wait "${pids[$i]}"; then
        printf '%-16s ok    %s\n' "$harness" "$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE)' "$build/$harness.log" | tail -1 | sed -E 's/^(#[0-9]+)[[:space:]]+[A-Z]+[[:space:]]+/\1 /')"
    else
        status=1
        printf '%-16s FAILED, see %s\n' "$harness" "$build/$harness.log"
        grep -E 'ERROR|SUMMARY|Test unit written' "$build/$harness.log" | head -5 || true
    fi
done
exit $status
