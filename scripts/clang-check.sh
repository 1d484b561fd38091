#!/usr/bin/env bash
# Compiles the whole tree with clang (objects only, nothing linked or run), so that the compiler
# of the sanitizer and fuzz builds never breaks unseen, then runs clang-tidy (.clang-tidy) over
# src/. Fails on any warning of either. CLANG_BUILD_DIR overrides the build directory
# (build-clang).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${CLANG_BUILD_DIR:-build-clang}"
jobs="${JOBS:-$(nproc)}"

# No optimisation and no debug information: only what the compiler accepts matters here.
cmake -S . -B "$build" -G Ninja \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
    -DTZM_WERROR=ON -DTZM_BUILD_TESTS=ON -DTZM_BUILD_BENCH=ON >/dev/null
mapfile -t objects < <(ninja -C "$build" -t targets all | sed -n 's/^\([^:]*\.o\): .*/\1/p')
ninja -C "$build" -j "$jobs" "${objects[@]}"

# Every translation unit of src/ (the generated moc files of the build directory left out).
run-clang-tidy -quiet -j "$jobs" -p "$build" "^$(pwd)/src/" >"$build/clang-tidy.log" 2>&1 || true
# run-clang-tidy colours its output even into a file.
if sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" | grep -E '(warning|error): ' | sort -u | grep .; then
    echo "clang-tidy: findings above (full output in $build/clang-tidy.log)" >&2
    exit 1
fi
echo "clang: the tree compiles; clang-tidy: no findings"
