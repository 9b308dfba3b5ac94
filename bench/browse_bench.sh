#!/usr/bin/env bash
# Browses one flat shared folder of FILES files (default 200,000) of another
# computer: an owner and a requester, two headless instances in their own
# network namespaces, and "share browse" timed against rsync listing the same
# folder from a daemon on the owner's side (--list-only). Prints the medians
# of ROUNDS interleaved runs (default 3), the ratio, what each browse ended
# with (a failure is named, never counted), and each side's memory above its
# idle figure (VmHWM after the runs against VmRSS before them). BUSY=1 runs
# the browses again with both cores of the machine kept busy, where a slow
# answer must still be an answer. Needs root.
# Usage: [FILES=N] [ROUNDS=N] [BUSY=1] [BENCH_BUILD=DIR] bench/browse_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
FILES=${FILES:-200000}
ROUNDS=${ROUNDS:-3}
bash scripts/setup.sh --bench
# BENCH_BUILD names an existing optimised build to use instead.
if [ -z "${BENCH_BUILD:-}" ]; then
  bash scripts/build.sh build-bench -DDB_BUILD_TESTS=OFF -DDB_WITH_QT=OFF >/dev/null
  BENCH_BUILD=build-bench
fi
BIN=$(realpath "$BENCH_BUILD/app/dovecotebridge")
CTL=$(realpath "$BENCH_BUILD/app/dovecotebridge-ctl")

source bench/lib.sh
bench_workdir browsebench $((FILES / 2 + 65536))
bench_pair dbb 10.217.0

echo "making a flat folder of $FILES files ..."
mkdir -p "$WORK/pub/flat"
(cd "$WORK/pub/flat" && seq -f "file-%07g.txt" 1 "$FILES" | xargs touch)

bench_share_pair "$WORK/pub"
oid=$OID
bench_rsync_daemon "$A" 7714 "$WORK/pub" ro

rss() { awk '/VmRSS/ { printf "%.0f", $2 / 1024 }' "/proc/$1/status"; }
idle_owner=$(rss "$PID_owner")
idle_down=$(rss "$PID_down")

# Each run prints its seconds; OUTCOME says how it ended.
run_program() {
  local t0 t1 out err
  t0=$(now)
  if out=$(ctl down share browse "$oid" "$WORK/pub/flat" 2>"$WORK/browse.err"); then
    t1=$(now)
    local n
    n=$(printf '%s' "$out" | jq '.Files | length')
    if [ "$n" = "$FILES" ]; then OUTCOME+="listed "; else OUTCOME+="short($n) "; fi
  else
    t1=$(now)
    err=$(tr '\n' ' ' <"$WORK/browse.err")
    OUTCOME+="failed(${err:-no reason}) "
  fi
  elapsed "$t0" "$t1"
}
run_rsync() {
  local t0 t1 n
  t0=$(now)
  n=$(ip netns exec "$B" rsync --list-only "rsync://10.217.0.1:7714/bench/flat/" | grep -c '^-')
  t1=$(now)
  [ "$n" = "$FILES" ] || echo "(rsync listed $n files)" >&2
  elapsed "$t0" "$t1"
}

measure() {  # label
  local round k tool
  declare -A times=()
  local tools=(program rsync)
  for ((round = 0; round < ROUNDS; round++)); do
    for ((k = 0; k < 2; k++)); do
      tool=${tools[$(((round + k) % 2))]}
      times[$tool]+="$("run_$tool") "
    done
  done
  local p r
  p=$(printf '%s\n' ${times[program]} | median)
  r=$(printf '%s\n' ${times[rsync]} | median)
  printf '%-6s %-8s %10.2f\n%-6s %-8s %10.2f\n' "$1" program "$p" "$1" rsync "$r"
  printf '%-6s program/rsync %.2f (time; below 1 is faster)\n' "$1" \
    "$(awk -v a="$p" -v b="$r" 'BEGIN { print (b > 0 ? a / b : 0) }')"
}

# The outcome of each browse, outside the timing subshells.
outcomes() {  # label
  local round out=""
  for ((round = 0; round < ROUNDS; round++)); do
    OUTCOME=""
    run_program >/dev/null
    out+="$OUTCOME"
  done
  printf '%-6s outcomes: %s\n' "$1" "$out"
}

printf '%-6s %-8s %10s\n' load tool seconds
measure quiet
outcomes quiet
if [ "${BUSY:-}" = 1 ]; then
  for _ in 1 2; do
    (while :; do :; done) &
    PIDS+=($!)
  done
  measure busy
  outcomes busy
fi
printf 'memory above idle: owner %s MB (idle %s, peak %s), requester %s MB (idle %s, peak %s)\n' \
  "$(($(hwm "$PID_owner") - idle_owner))" "$idle_owner" "$(hwm "$PID_owner")" \
  "$(($(hwm "$PID_down") - idle_down))" "$idle_down" "$(hwm "$PID_down")"
echo "(one flat folder of $FILES empty files; medians of $ROUNDS interleaved rounds; rsync: --list-only from a daemon on the owner's side)"
