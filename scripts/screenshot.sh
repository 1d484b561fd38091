#!/usr/bin/env bash
# Takes the README's screenshot of the real program: tovak-manager under Xvfb against the local
# sandbox, logged in as a new user would (typed into the credentials dialog), after the listing
# and the price pass have filled the grid. Builds nothing.
#
#   scripts/screenshot.sh [BUILD_DIR] [OUTPUT]     (default: ./build, docs/screenshot.png)
#
# SCALE sets QT_SCALE_FACTOR (default 1); SCREEN the screen size (default 1280x900); WINDOW the
# window's size in screen pixels (default: the size it opens at); STYLE a Qt style (e.g. Fusion);
# USER_NAME / PASSWORD another sandbox account.
set -euo pipefail

build="${1:-build}"
output="${2:-docs/screenshot.png}"
sandbox="$build/sandbox/tovak-sandbox"
manager="$(realpath "$build/src/app/tovak-manager")"
scale="${SCALE:-1}"
screen="${SCREEN:-1280x900}"
user_name="${USER_NAME:-demo user@tovak}"
password="${PASSWORD:-s3cret pass}"
for tool in Xvfb xdotool import curl; do
    command -v "$tool" >/dev/null || {
        echo "screenshot: $tool is missing (scripts/install-deps.sh installs it)" >&2
        exit 1
    }
done

work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: the first free number from 90.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 "${screen}x24" -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"

exec {ports}< <(exec "$sandbox" --write-config "$work/endpoints.ini" --ca-out "$work/ca.pem")
pids+=($!)
read -r -t 10 -u "$ports" line
service_port="${line#*service=}"
service_port="${service_port%% *}"
admin() { curl -s --cacert "$work/ca.pem" "https://localhost:$service_port/__admin/$1"; }

mkdir -p "$work/home" "$work/run"
(cd "$work/home" && XDG_DATA_HOME="$work/data" QT_SCALE_FACTOR="$scale" \
    exec "$manager" --config "$work/endpoints.ini" ${STYLE:+-style "$STYLE"}) &
pids+=($!)

# A new user: the credentials dialog comes up with the user name field focused.
dialog="$(timeout 20 xdotool search --sync --name '^Credentials$' | head -n 1)"
xdotool windowfocus --sync "$dialog"
xdotool type --delay 20 "$user_name"
xdotool key Tab
xdotool type --delay 20 "$password"
xdotool key Return

# Done when every listed item's page has been read by the price pass (or after 30 s).
for _ in $(seq 300); do
    log="$(admin log || true)"
    # grep finds nothing at first; that is no failure here.
    listed="$( (grep -o 'listsnipesmain' <<<"$log" || true) | wc -l)"
    pages="$( (grep -o 'ViewItem&item=[0-9]*' <<<"$log" || true) | sort -u | wc -l)"
    if [ "$listed" -ge 1 ] && [ "$pages" -ge 12 ]; then break; fi
    sleep 0.1
done
window="$(xdotool search --name '^Tovak Zeradad Manager$' | head -n 1)"
if [ -n "${WINDOW:-}" ]; then
    # From the top left corner, so that the whole window stays on the screen.
    xdotool windowmove --sync "$window" 0 0
    xdotool windowsize --sync "$window" "${WINDOW%x*}" "${WINDOW#*x}"
fi
sleep 1 # one more tick of the countdown and a repaint
import -window "$window" "$output"
echo "screenshot: $output"
