#!/usr/bin/env bash
# Folders of src/ are levels: a file includes only its own folder and folders of lower levels.
# Usage: scripts/check-layers.sh [SRC_DIR]   (default: src/ beside this script)
set -euo pipefail
src="${1:-$(dirname "$0")/../src}"

# Bottom up. A folder missing here fails the check, so a new folder states its level.
level_of() {
    case "$1" in
    text) echo 0 ;;
    platform | desktop) echo 1 ;;
    service) echo 2 ;;
    snipes | prices | upload | dialogs | history) echo 3 ;;
    app | cli) echo 4 ;;
    *) echo "" ;;
    esac
}

status=0
for dir in "$src"/*/; do
    folder="$(basename "$dir")"
    own="$(level_of "$folder")"
    if [ -z "$own" ]; then
        echo "src/$folder: no level (add it to scripts/check-layers.sh)"
        status=1
        continue
    fi
    while IFS=: read -r file line target; do
        used="${target%%/*}"
        [ "$used" = "$folder" ] && continue
        theirs="$(level_of "$used")"
        if [ -z "$theirs" ] || [ "$theirs" -ge "$own" ]; then
            echo "${file#"$src"/}:$line: src/$folder (level $own) includes $target (level ${theirs:-none})"
            status=1
        fi
    done < <(grep -rnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[A-Za-z_]+/[^"]+"' "$dir" |
        sed -E 's/^([^:]+):([0-9]+):.*"([^"]+)"/\1:\2:\3/')
done
[ "$status" -eq 0 ] && echo "layers: ok"
exit "$status"
