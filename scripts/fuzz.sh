#!/usr/bin/env bash
# Runs the game's fuzz targets (the received calls, the chat, the rich text), each for
# SECONDS, on a corpus kept in the fuzz build folder between runs. `make test` runs them
# briefly; run this for longer, e.g. scripts/fuzz.sh build-fuzz 3600 kaz-fuzz-calls.
# The fuzz build folder is the one `make test-fuzz` configures (clang++-14, KAZ_FUZZ=ON).
# Prints one line per target; on a finding, the end of its log and the input that made it
# (replay it with: BUILD/bin/TARGET FILE), and a failure status.
# Usage: scripts/fuzz.sh [BUILD_DIR] [SECONDS] [TARGET...]
set -euo pipefail
build="${1:-build-fuzz}"
seconds="${2:-12}"
shift $(($# > 2 ? 2 : $#))
targets=("$@")
if ((${#targets[@]} == 0)); then
    targets=(kaz-fuzz-calls kaz-fuzz-chat kaz-fuzz-richtext)
fi

cmake --build "$build" --target "${targets[@]}" >/dev/null
status=0
for target in "${targets[@]}"; do
    corpus="$build/corpus-$target"
    log="$build/$target.log"
    mkdir -p "$corpus" "$build/findings"
    if "$build/bin/$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
        -artifact_prefix="$build/findings/$target-" "$corpus" >"$log" 2>&1; then
        runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
        echo "fuzz: $target: ${seconds} s, ${runs:-?} inputs, nothing found (corpus of $(ls "$corpus" | wc -l))"
    else
        status=1
        tail -n 40 "$log"
        echo "fuzz: $target: FOUND a fault; the input is in $build/findings/"
    fi
done
exit "$status"
