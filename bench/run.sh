#!/usr/bin/env bash
# Builds Velmora's benchmarks in Release (build-bench/) and runs them:
#   bench/run.sh [SIZES] [REPEAT] [KINDS]   e.g. bench/run.sh 10k,100k,1M 3
#   bench/run.sh 1M 1 chromium              one kind and size, once
#   bench/run.sh 1M 1 chromium "perf record -g -o chromium-1M.perf"
#                                           its start-up alone, to the first
#                                           frame, under a profiler (run in
#                                           build-bench/bench-work)
# SIZES are the numbers of history entries (default 10k,100k,1M), REPEAT the
# runs of each measurement (default 3; a time is the shortest run, a memory
# figure the median), KINDS the kinds of history (default
# firefox,firefox-ordered,chromium,half,five). The histories are generated on the first run
# into build-bench/bench-data/KIND-ENTRIES/home and kept; the tables are
# printed and also written as Markdown to build-bench/bench-work/results.md.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sizes=${1:-10k,100k,1M}
repeat=${2:-3}
kinds=${3:-firefox,firefox-ordered,chromium,half,five}
profile=()
[ -n "${4:-}" ] && profile=(--profile "$4")
build="$root/build-bench"

missing=()
for tool in cmake g++ sqlite3; do command -v "$tool" >/dev/null || missing+=("$tool"); done
if ((${#missing[@]})); then
  echo "bench/run.sh: missing ${missing[*]}; scripts/install-deps.sh installs what Velmora needs" >&2
  exit 1
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target velmora-bench velmora-bench-phases velmora-bench-window velmora-bench-c-floor -j"$(nproc)" >/dev/null

exec "$build/bench/velmora-bench" --bin "$build/bench" --data "$build/bench-data" --work "$build/bench-work" \
  --sizes "$sizes" --repeat "$repeat" --kinds "$kinds" --markdown "$build/bench-work/results.md" "${profile[@]}"
