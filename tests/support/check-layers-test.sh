#!/usr/bin/env bash
# scripts/check-layers.sh passes on the tree and fails on each kind of planted include.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
check="$root/scripts/check-layers.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$check" "$root/src" >/dev/null || { echo "FAIL: the tree itself breaks its levels"; exit 1; }

failures=0
expect_refused() {
    local what="$1" file="$2" line="$3"
    rm -rf "$work/src" && cp -r "$root/src" "$work/src"
    mkdir -p "$(dirname "$work/src/$file")"
    echo "$line" >>"$work/src/$file"
    if out="$("$check" "$work/src")"; then
        echo "FAIL: $what was not refused"
        failures=$((failures + 1))
    elif ! grep -q "${file%%/*}" <<<"$out"; then
        echo "FAIL: $what refused without naming src/${file%%/*}: $out"
        failures=$((failures + 1))
    else
        echo "ok: $what"
    fi
}

expect_refused "an upward include" service/AppState.cpp '#include "app/Unit1.h"'
expect_refused "an include of a higher level from the bottom" text/Latin1.cpp '#include "platform/GuiThread.h"'
expect_refused "a sideways include" snipes/ListingParser.cpp '#include "prices/DueCheck.h"'
expect_refused "an include between platform and desktop" desktop/WindowFit.cpp '#include "platform/Shell.h"'
expect_refused "a folder without a level" newfolder/New.cpp '#include "text/Latin1.h"'

echo "$((5 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
