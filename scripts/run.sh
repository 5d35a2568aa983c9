#!/usr/bin/env bash
# Builds Velmora and opens its window on the user's display. Without a
# display it refuses, saying how to run it; the sample then writes a picture
# of its window instead, taken on a virtual X server (xvfb-run).
#   scripts/run.sh            on your own browser history
#   scripts/run.sh --sample   on a generated sample history in a scratch home
#                             (build/sample/home), never touching your home
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

sample=false
case "${1:-}" in
  "") ;;
  --sample) sample=true ;;
  *) echo "usage: $0 [--sample]" >&2; exit 2 ;;
esac

scripts/install-deps.sh run
# The benchmarks' history generator makes the sample.
cmake -S . -B build -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=ON
targets=(velmora)
if $sample; then targets+=(velmora-generate-history); fi
cmake --build build -j"$(nproc)" --target "${targets[@]}"

velmora="$root/build/app/velmora"
if $sample; then
  # A few hundred entries over Firefox and Chromium, made afresh each time.
  # Velmora runs in build/sample, where a double-click saves history.txt.
  scratch="$PWD/build/sample"
  rm -rf "$scratch"
  mkdir -p "$scratch"
  build/bench/velmora-generate-history "$scratch/home" 300
  # The X server's cookie is found through HOME unless XAUTHORITY names it.
  if [ -z "${XAUTHORITY:-}" ] && [ -n "${HOME:-}" ] && [ -f "$HOME/.Xauthority" ]; then
    export XAUTHORITY="$HOME/.Xauthority"
  fi
  unset CHROME_CONFIG_HOME
  export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share" \
    XDG_CACHE_HOME="$scratch/home/.cache" XDG_STATE_HOME="$scratch/home/.local/state"
  cd "$scratch"
  echo "Sample history in $HOME." >&2
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "A double-click on the list saves $PWD/history.txt." >&2
  exec "$velmora"
fi
if ! $sample; then
  cat >&2 <<'MESSAGE'
No display found: Velmora is a desktop program and needs one (X11 or Wayland).
Run scripts/run.sh from a terminal of your desktop session, or over
"ssh -X" from one. For a look at the window without a desktop,
scripts/run.sh --sample writes a picture of it to build/sample/velmora.png.
MESSAGE
  exit 1
fi
# No one could see a window here: it runs on a virtual display until its
# picture is taken, and is then closed.
picture="$scratch/velmora.png"
echo "No display found: writing a picture of the sample's window to $picture." >&2
export VELMORA_BINARY="$velmora" VELMORA_PICTURE="$picture" VELMORA_SCREENSHOT="$root/scripts/screenshot.py"
exec xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$VELMORA_BINARY" & pid=$!
  status=0
  python3 "$VELMORA_SCREENSHOT" "$VELMORA_PICTURE" 60 || status=$?
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  exit $status'
