#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
scripts/install-deps.sh
scripts/check-format.sh
scripts/check-layers.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTZM_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
# The sanitizer and fuzz builds use clang: it must take the tree too.
CLANG_BUILD_DIR="$build-clang" scripts/clang-compile.sh
ctest --test-dir "$build" --output-on-failure -j 2 "$@"
