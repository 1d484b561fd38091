#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs each for SECONDS on one core.
#
#   fuzz/run.sh SECONDS [TARGET...]     default: every target
#
# Each target starts from its seeds in fuzz/corpus/<target>/ (with the tokens of
# fuzz/dict/<target>.dict, where there is one) and keeps what it learns in
# BUILD_DIR/corpus/<target>/ (the seeds stay untouched). A finding is written as
# BUILD_DIR/findings/<target>/crash-* (or leak-*, timeout-*, oom-*), with the target's output in
# BUILD_DIR/findings/<target>.log; each run starts with empty findings. Rerun one with
#   BUILD_DIR/fuzz/<target> FILE
# The run prints executions and findings per target and fails if any target found something.
# BUILD_DIR defaults to build-fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
    echo "usage: $0 SECONDS [TARGET...]" >&2
    exit 2
fi
shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(listing_fuzz settings_fuzz price_fuzz form_fuzz credentials_fuzz item_link_fuzz
             multipart_fuzz)
fi

build="${BUILD_DIR:-build-fuzz}"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"

scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DTZM_BUILD_FUZZ=ON -DTZM_BUILD_TESTS=OFF -DTZM_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-2}" --target "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

declare -A executions findings
total_findings=0
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    found="$build/findings/$target"
    rm -rf "$found"
    mkdir -p "$corpus" "$found"
    log="$build/findings/$target.log"
    echo "== $target: $seconds s"
    # One process on one core (what -jobs=1 would give, without the worker indirection); a
    # finding ends the run of that target and is written out.
    dict=()
    [ -f "fuzz/dict/$target.dict" ] && dict=(-dict="fuzz/dict/$target.dict")
    set +e
    "$build/fuzz/$target" "$corpus" "fuzz/corpus/$target" "${dict[@]}" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$found/" >"$log" 2>&1
    set -e
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
    runs="${runs:-0}"
    count=$(find "$found" -maxdepth 1 -type f | wc -l)
    executions[$target]=$runs
    findings[$target]=$count
    total_findings=$((total_findings + count))
    if [ "$count" -gt 0 ]; then
        grep -m 3 -E 'ERROR: |runtime error|invariant broken|SUMMARY' "$log" | sed 's/^/   /' || true
    fi
done

echo
printf '%-20s %15s %9s\n' target executions findings
for target in "${targets[@]}"; do
    printf '%-20s %15s %9s\n' "$target" "${executions[$target]}" "${findings[$target]}"
done
if [ "$total_findings" -gt 0 ]; then
    echo "findings are in $build/findings/"
    exit 1
fi
