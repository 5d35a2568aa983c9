#!/usr/bin/env bash
# Makes docs/screenshot.png, the README's picture of the window, anew: the
# installed program's window on the sample history, framed by Metacity, as
# the test desktop.window_from_install takes it (run scripts/test.sh once
# first, for build/). desktop.readme_screenshot_is_current fails when the
# README's picture is no longer what the window shows.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build -j"$(nproc)" --target velmora desktop_files
ctest --test-dir build -R '^desktop\.window_from_install$' --output-on-failure
python3 tests/desktop/check_screenshot.py update build/tests/desktop/screenshot.png docs/screenshot.png
