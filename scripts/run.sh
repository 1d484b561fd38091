#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program against the local sandbox service.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target tovak-manager tovak-sandbox
exec scripts/run-demo.sh "$build"
