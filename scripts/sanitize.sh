#!/usr/bin/env bash
# Builds the project with a sanitizer and runs the tests under it.
#
#   scripts/sanitize.sh asan   every test, built with AddressSanitizer and UndefinedBehaviorSanitizer
#   scripts/sanitize.sh tsan   the threaded and widget tests (every label but "unit" and
#                              "gtk-theme"), ThreadSanitizer
#
# Extra arguments go to ctest (e.g. -R price_pass). BUILD_DIR overrides the build directory
# (default build-asan / build-tsan). Every process of the run, the sandbox included, writes its
# reports to BUILD_DIR/sanitizer-logs; the run fails if ctest fails or any report was written.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

kind="${1:-}"
case "$kind" in
asan | tsan) shift ;;
*)
    echo "usage: $0 asan|tsan [ctest arguments...]" >&2
    exit 2
    ;;
esac

build="${BUILD_DIR:-build-$kind}"
jobs="${JOBS:-2}"
logs="$(realpath -m "$build")/sanitizer-logs"

scripts/install-deps.sh
command -v clang++ >/dev/null || {
    echo "clang++ is missing (apt-get install clang)" >&2
    exit 2
}

common="-fno-omit-frame-pointer -g"
if [ "$kind" = asan ]; then
    # UB stops the test on the spot instead of printing and carrying on.
    flags="$common -fsanitize=address,undefined -fno-sanitize-recover=undefined"
    link="-fsanitize=address,undefined"
    labels=()
else
    flags="$common -fsanitize=thread"
    link="-fsanitize=thread"
    # Pure logic runs on one thread; TSan has nothing to say about it. The GTK theme's test loads
    # a dozen uninstrumented GTK libraries whose locks TSan cannot see; the same window and keys
    # run under TSan in keyboard_test without the theme.
    labels=(-LE '^(unit|gtk-theme)$')
fi

cmake -S . -B "$build" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$link" -DCMAKE_SHARED_LINKER_FLAGS="$link" \
    -DTZM_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"

rm -rf "$logs"
mkdir -p "$logs"
if [ "$kind" = asan ]; then
    # One log_path for both: in a combined build the two runtimes share it.
    # disable_coredump=0 (here and for TSan): core_dump_test checks which programs leave a core;
    # the sanitizer would stop every one of them (its shadow memory stays out of the core).
    export ASAN_OPTIONS="log_path=$logs/report:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:detect_leaks=1:disable_coredump=0"
    export UBSAN_OPTIONS="log_path=$logs/report:print_stacktrace=1:halt_on_error=1"
else
    export TSAN_OPTIONS="log_path=$logs/report:suppressions=$root/scripts/tsan.supp:second_deadlock_stack=1:history_size=4:disable_coredump=0"
fi
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" "${labels[@]}" "$@" || status=$?

reports=("$logs"/*)
if [ -e "${reports[0]}" ]; then
    echo "== sanitizer reports (${#reports[@]} files in $logs) =="
    for report in "${reports[@]}"; do
        echo "-- $report"
        cat "$report"
    done
    status=1
else
    echo "== no sanitizer reports =="
fi
exit "$status"
