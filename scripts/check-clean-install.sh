#!/usr/bin/env bash
# Installs the Debian package on a fresh, minimal Debian 12 (debootstrap) and starts both programs
# there. Needs root and the Debian mirror; not part of the test suite.
#
#   sudo scripts/check-clean-install.sh [BUILD_DIR]      (default: ./build, built beforehand)
set -euo pipefail
build="$(realpath "${1:-build}")"
command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
package="$(ls "$build"/tovak-manager_*_amd64.deb | head -1)"

root="$(mktemp -d)"
cleanup() {
    if mountpoint -q "$root/proc" && ! umount "$root/proc"; then
        echo "check-clean-install: $root/proc is still mounted; $root is left" >&2
        return
    fi
    rm -rf --one-file-system "$root"
}
trap cleanup EXIT
debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >/dev/null
cp /etc/resolv.conf "$root/etc/"
cp "$package" "$root/tmp/"
mount -t proc proc "$root/proc"
chroot "$root" /bin/bash -euo pipefail -c "
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/$(basename "$package") >/dev/null
    tovak-manager --version
    tovak-cli --help | head -1
    test -f /usr/share/applications/example.tovak.Manager.desktop
    test -f /usr/share/metainfo/example.tovak.Manager.metainfo.xml
    test -f /usr/share/icons/hicolor/256x256/apps/example.tovak.Manager.png
    test -f /usr/share/man/man1/tovak-manager.1.gz
    test -f /usr/share/doc/tovak-manager/copyright
    test -f /usr/share/doc/tovak-manager/changelog.Debian.gz
    # The window starts and keeps running until stopped (124: stopped by timeout).
    mkdir -p /tmp/home
    status=0
    HOME=/tmp/home QT_QPA_PLATFORM=offscreen timeout 5 tovak-manager --xdg-data || status=\$?
    test \$status -eq 124
"
echo "clean install: OK ($(basename "$package"))"
