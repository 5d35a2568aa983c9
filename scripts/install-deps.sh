#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Velmora
# need, when they are missing. Uses sudo when not run as root.
set -euo pipefail

packages=(
  # build (python3 draws the icons and runs some checks)
  cmake g++ make pkg-config python3 libgtest-dev libsqlite3-dev qt6-base-dev libgl-dev
  # run: Qt's window-system plugins, a font, a display for headless machines
  # (with XTEST, through which a test double-clicks)
  qt6-qpa-plugins fonts-dejavu-core xvfb xauth libxtst6
  # tests: the sqlite3 shell, locales with other date formats, real browsers
  sqlite3 locales-all chromium firefox-esr
  # packaging checks
  desktop-file-utils appstream lintian dpkg-dev file imagemagick
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
