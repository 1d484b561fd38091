#!/usr/bin/env bash
# Runs the program against the local sandbox (the stand-in for the Tovak service and the auction
# site), with the sandbox's demo accounts. Builds nothing.
#
#   scripts/run-demo.sh [BUILD_DIR]      (default: ./build)
#
# The credentials file the program remembers is written to the current directory.
set -euo pipefail

build="${1:-build}"
sandbox="$build/sandbox/tovak-sandbox"
manager="$build/src/app/tovak-manager"
demo="$build/demo"

for binary in "$sandbox" "$manager"; do
    if [ ! -x "$binary" ]; then
        echo "run-demo: $binary is missing; build first: cmake --build $build" >&2
        exit 1
    fi
done
mkdir -p "$demo"

# The sandbox prints one line with its ports once it serves; read it from a pipe we keep open.
exec {ports}< <(exec "$sandbox" --write-config "$demo/endpoints.ini" --ca-out "$demo/ca.pem")
sandbox_pid=$!
stop_sandbox() {
    kill -TERM "$sandbox_pid" 2>/dev/null || true
    wait "$sandbox_pid" 2>/dev/null || true
}
trap stop_sandbox EXIT

if ! read -r -t 10 -u "$ports" line || [[ "$line" != "tovak-sandbox service="* ]]; then
    echo "run-demo: the sandbox did not start" >&2
    exit 1
fi

cat <<TEXT
Sandbox running: ${line#tovak-sandbox }
Log in with
    user name:  demo user@tovak
    password:   s3cret pass
(a second account without the mirror service: "plain user" / "plain pass")
TEXT

status=0
"$manager" --config "$demo/endpoints.ini" || status=$?
exit "$status"
