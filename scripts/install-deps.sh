#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with.
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-image-formats-plugins libgl-dev
  libcurl4-openssl-dev libssl-dev libcpp-httplib-dev
  libsecret-1-dev
  # The history of each snipe: an embedded SQLite database.
  libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-tidy
  # setpriv: the tests' children end with the test.
  util-linux
  xvfb clang-format fonts-dejavu-extra
  dbus-daemon dbus-bin gnome-keyring libsecret-tools
  # The icon's renderings, the man pages, the Debian package and its checks (lintian; xprop
  # reads the packaged window's class on Xvfb).
  librsvg2-bin help2man dpkg-dev file desktop-file-utils appstream lintian x11-utils
  # scripts/screenshot.sh: typing the login, taking the picture, asking the sandbox.
  xdotool imagemagick curl
  # The offer's keys under the GTK platform theme (which lets Enter press a focused button).
  qt6-gtk-platformtheme
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi
