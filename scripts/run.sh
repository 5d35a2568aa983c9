#!/usr/bin/env bash
# Builds Velmora and opens its window on the user's display; on a machine
# without one, runs it under a virtual X server (xvfb-run).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF
cmake --build build -j"$(nproc)" --target velmora
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/app/velmora
fi
echo "No display found: running Velmora under xvfb-run." >&2
exec xvfb-run -a build/app/velmora
