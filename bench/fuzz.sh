#!/usr/bin/env bash
# Fuzzes the preview makers, the reply parsers and the web service's request
# handling with libFuzzer (clang, with AddressSanitizer and
# UndefinedBehaviorSanitizer): each target starts
# from the seed corpus of tests/tools/preview_fixtures.cpp and runs for
# SECONDS (default 180). Prints each target's executions and whether it
# crashed; a crash leaves its input in build-fuzz/fuzz-out/TARGET/. The xls
# reader runs in a child process: inputs that break it there are counted as
# contained (the child's report leaves an input too), not as crashes.
# Usage: [SECONDS=N] [TARGETS="picture office ..."] bench/fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${SECONDS:-180}
TARGETS=${TARGETS:-"picture office xls archive exe music replies service"}
bash scripts/setup.sh
dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q 'install ok installed' ||
  apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev >/dev/null
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDB_SANITIZE=ON -DDB_FUZZ=libfuzzer -DDB_WITH_QT=OFF -DDB_BUILD_TESTS=ON >/dev/null
targets=()
for t in $TARGETS; do targets+=("fuzz_$t"); done
cmake --build build-fuzz --target "${targets[@]}" db-preview-fixtures >/dev/null

# The xls maker runs its reader as a program of its own.
export DB_HELPER_DIR=$PWD/build-fuzz/app
out=build-fuzz/fuzz-out
rm -rf "$out"
printf '%-10s %12s %10s %s\n' target executions "exec/s" result
for t in $TARGETS; do
  mkdir -p "$out/$t/corpus" "$out/$t/crashes"
  build-fuzz/tests/db-preview-fixtures "$out/$t/seeds" --seeds
  log="$out/$t/log.txt"
  result=clean
  # -rss_limit_mb: a maker that holds more than its bounds is a finding too.
  build-fuzz/tests/fuzz_$t "$out/$t/corpus" "$out/$t/seeds" -max_total_time="$SECONDS_EACH" \
    -max_len=262144 -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$out/$t/crashes/" \
    -print_final_stats=1 >"$log" 2>&1 || result="CRASH (see $out/$t/crashes)"
  # The last figures are the fuzzer's own (a child that failed prints some too).
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || echo 0)
  speed=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || echo 0)
  contained=$(find "$out/$t/crashes" -type f | wc -l)
  [ "$result" = clean ] && [ "$contained" -gt 0 ] && result="clean ($contained inputs failed inside the child)"
  printf '%-10s %12s %10s %s\n' "$t" "$runs" "$speed" "$result"
done
