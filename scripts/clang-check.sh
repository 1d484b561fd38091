#!/usr/bin/env bash
# The clang compile of the whole tree (scripts/clang-compile.sh), then clang-tidy (.clang-tidy)
# over src/. Fails on any warning of either. CLANG_BUILD_DIR overrides the build directory
# (build-clang).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${CLANG_BUILD_DIR:-build-clang}"
jobs="${JOBS:-$(nproc)}"
CLANG_BUILD_DIR="$build" JOBS="$jobs" scripts/clang-compile.sh
# Every translation unit of src/ (the generated moc files of the build directory left out).
run-clang-tidy -quiet -j "$jobs" -p "$build" "^$(pwd)/src/" >"$build/clang-tidy.log" 2>&1 || true
# run-clang-tidy colours its output even into a file.
if sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" | grep -E '(warning|error): ' | sort -u | grep .; then
    echo "clang-tidy: findings above (full output in $build/clang-tidy.log)" >&2
    exit 1
fi
echo "clang: the tree compiles; clang-tidy: no findings"
