#!/usr/bin/env bash
# Installs the Debian packages that Velmora needs, when they are missing:
#   scripts/install-deps.sh run    building and running it (scripts/run.sh)
#   scripts/install-deps.sh test   that, and what the whole test suite needs (scripts/test.sh)
# Uses sudo when not run as root.
set -euo pipefail

run_packages=(
  # build (python3 draws the icons; dpkg-buildflags gives the hardening flags;
  # mimalloc is the programs' allocator)
  cmake g++ make pkg-config python3 libsqlite3-dev qt6-base-dev libgl-dev dpkg-dev libmimalloc-dev
  # run: Qt's window-system plugins for X11 and Wayland; fonts for the
  # scripts of the world's titles (DejaVu: Latin, Greek, Cyrillic, Hebrew,
  # Arabic; Droid Sans Fallback: Chinese, Japanese; Lexi Gulim: Korean, all
  # its syllables, where Droid has 3; Lohit: Devanagari; Loma: Thai; Noto
  # Color Emoji; tests/display_qt/scripts_test.cpp holds them to it); a
  # virtual display for the sample's picture on machines without one
  qt6-qpa-plugins qt6-wayland fonts-dejavu-core fonts-droid-fallback fonts-lexi-gulim fonts-lohit-deva
  fonts-tlwg-loma-otf fonts-noto-color-emoji xvfb xauth
)
test_packages=(
  # the unit tests, and XTEST, through which the tests click and type
  libgtest-dev libxtst6
  # the sqlite3 shell, locales with other date formats
  sqlite3 locales-all
  # a btrfs image on a loop device, on which the service's copies are clones
  btrfs-progs
  # real browsers, whose own history files the history service reads, and
  # the terminal multiplexer the text-mode one runs in
  chromium firefox-esr epiphany-browser falkon qutebrowser konqueror luakit angelfish elinks netsurf-gtk tmux
  # a desktop session for the program under test: a session bus, the
  # accessibility bus and its Python client, a Wayland compositor with a
  # headless backend, a window manager for the framed screenshot, the icon
  # theme that the installed icons belong to, X tools
  dbus at-spi2-core python3-pyatspi weston metacity hicolor-icon-theme xdotool
  # dbus-launch, through which D-Bus autolaunches a bus where a session has
  # none: the check that velmora does not start one
  dbus-x11
  # clang and its run-time libraries (sanitizers, fuzzing), the release's
  # own version of each
  clang libclang-rt-dev
  # the layout check of the sources (tests/style)
  clang-format
  # packaging checks
  desktop-file-utils appstream lintian file imagemagick
)

case "${1:-}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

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
# Without recommends: Konqueror's would bring a whole desktop.
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
