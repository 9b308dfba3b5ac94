#!/usr/bin/env bash
# Fuzzes what peers and files from elsewhere feed the program with libFuzzer
# (clang, with AddressSanitizer and UndefinedBehaviorSanitizer): the preview
# makers, the reply parsers, the web service's request handling, the
# streaming archive reader, listings, the framing, JSON envelopes, LAN
# datagrams, the group list and the settings file. Each target starts from
# the seed corpus of tests/tools/preview_fixtures.cpp plus the inputs that
# once broke something (tests/fuzz/regressions) and runs for SECONDS
# (default 180), JOBS at a time (default: the processors). Prints each
# target's executions, coverage and whether it crashed; a crash leaves its
# input in build-fuzz/fuzz-out/TARGET/crashes/ and fails the script. The xls
# reader runs as a program of its own: inputs that break it there are
# counted as contained, not as crashes.
# Usage: [SECONDS=N] [JOBS=N] [TARGETS="picture office ..."] bench/fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${SECONDS:-180}
JOBS=${JOBS:-$(nproc)}
TARGETS=${TARGETS:-"picture office xls archive exe music replies service archivestream listing
  framing envelope datagram grouplist settings"}
bash scripts/setup.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDB_SANITIZE=ON -DDB_FUZZ=libfuzzer -DDB_WITH_QT=OFF -DDB_BUILD_TESTS=ON >/dev/null
targets=()
for t in $TARGETS; do targets+=("fuzz_$t"); done
cmake --build build-fuzz --target "${targets[@]}" db-preview-fixtures dovecotebridge-reader >/dev/null

# The xls maker runs its reader as a program of its own.
export DB_HELPER_DIR=$PWD/build-fuzz/app
out=build-fuzz/fuzz-out
rm -rf "$out"
build-fuzz/tests/db-preview-fixtures "$out/seeds" --seeds
run_one() {
  local t=$1 dir="$out/$1"
  mkdir -p "$dir/corpus" "$dir/crashes"
  # -rss_limit_mb: a reader that holds more than its bounds is a finding too.
  if build-fuzz/tests/fuzz_"$t" "$dir/corpus" "$out/seeds" tests/fuzz/regressions \
    -max_total_time="$SECONDS_EACH" -max_len=262144 -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$dir/crashes/" -print_final_stats=1 >"$dir/log.txt" 2>&1; then
    echo clean >"$dir/result"
  else
    echo "CRASH (see $dir/crashes)" >"$dir/result"
  fi
}
running=0
for t in $TARGETS; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

printf '%-14s %12s %10s %8s %s\n' target executions "exec/s" edges result
failed=0
for t in $TARGETS; do
  dir="$out/$t"
  log="$dir/log.txt"
  stat() { grep -o "stat::$1: *[0-9]*" "$log" | tail -1 | grep -o '[0-9]*$' || echo 0; }
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || echo 0)
  result=$(cat "$dir/result")
  contained=$(find "$dir/crashes" -type f | wc -l)
  if [ "$result" = clean ] && [ "$contained" -gt 0 ]; then
    result="clean ($contained inputs failed inside the reader program)"
  fi
  [ "${result#CRASH}" != "$result" ] && failed=1
  printf '%-14s %12s %10s %8s %s\n' "$t" "$(stat number_of_executed_units)" \
    "$(stat average_exec_per_sec)" "$edges" "$result"
done
exit "$failed"
