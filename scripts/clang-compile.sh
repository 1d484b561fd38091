#!/usr/bin/env bash
# Compiles the whole tree with clang (objects only, nothing linked or run), so that the compiler
# of the sanitizer and fuzz builds never breaks unseen. Fails on any warning. CLANG_BUILD_DIR
# overrides the build directory (build-clang).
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
echo "clang: the tree compiles"
