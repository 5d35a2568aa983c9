#!/usr/bin/env bash
# Builds the fuzzers (tests/fuzz) with clang++ and libFuzzer in build-fuzz/
# and runs each for a bounded time, all at once, from its seed corpus. Fails
# when one finds a crash, a leak, undefined behaviour or a hang; the input
# that did it is left in build-fuzz/crashes/.
#
#   scripts/fuzz.sh              every fuzzer for FUZZ_SECONDS (default 40)
#   FUZZ_SECONDS=600 scripts/fuzz.sh
#   FUZZ_SECONDS=0 scripts/fuzz.sh   builds them and replays their seeds only
#
# The inputs each run found worth keeping stay in build-fuzz/corpus/<name>/
# for the next run; the seeds in the repository are only read.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-40}"
build=build-fuzz
cmake -S . -B "$build" -DVELMORA_FUZZ=ON -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzzers
mkdir -p "$build/crashes"

names=()
pids=()
while read -r name program seeds; do
  mkdir -p "$build/corpus/$name"
  # -runs=0 reads the corpus once and stops; -max_total_time=0 would never stop.
  if [ "$seconds" -eq 0 ]; then length=(-runs=0); else length=(-max_total_time="$seconds"); fi
  "$program" "${length[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/crashes/$name-" "$build/corpus/$name" "$seeds" >"$build/$name.log" 2>&1 &
  names+=("$name")
  pids+=("$!")
done <"$build/fuzzers.txt"

failed=0
for i in "${!names[@]}"; do
  name="${names[$i]}"
  if wait "${pids[$i]}"; then
    echo "fuzz $name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/$name.log" | grep -o '[0-9]*$') runs, no failure"
  else
    failed=1
    echo "fuzz $name FAILED (the end of $build/$name.log):" >&2
    tail -n 40 "$build/$name.log" >&2
    echo "Copy the input named above from $build/crashes/ into tests/fuzz/corpus/$name/" \
      "so that the test suite keeps replaying it, then mend the fault." >&2
  fi
done
exit "$failed"
