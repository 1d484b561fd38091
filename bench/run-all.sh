#!/bin/sh
# Builds and runs every benchmark and probe of bench/, printing the machine's load before each.
# Usage: bench/run-all.sh [BUILD_DIR]   (default: build; configure it first with cmake)
# The probes start tovak-sandbox and, for the program's start-up and memory, tovak-manager; the
# two runs that list and price 4,095 snipes take a few seconds each.
set -u

build=${1:-build}
targets="listing_bench grid_bench events_bench history_bench price_bench startup_bench gui_stall_probe
         program_probe hostile_pages_probe click_to_request_probe"
# shellcheck disable=SC2086
cmake --build "$build" -j2 --target $targets || exit 1

export QT_QPA_PLATFORM=offscreen
failed=""
for target in $targets; do
    echo
    echo "== $target (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
    case $target in
    listing_bench | grid_bench | events_bench | history_bench)
        "$build/bench/$target" ;;
    price_bench)
        "$build/bench/$target" --benchmark_repetitions=10 --benchmark_report_aggregates_only=true ;;
    hostile_pages_probe)
        "$build/bench/$target" 10 ;;
    click_to_request_probe)
        "$build/bench/$target" 20 ;;
    *)
        "$build/bench/$target" --benchmark_counters_tabular=true ;;
    esac
    status=$?
    if [ "$status" -ne 0 ]; then
        echo "== $target exited with status $status"
        failed="$failed $target"
    fi
done
if [ -n "$failed" ]; then
    echo "failed:$failed"
    exit 1
fi
