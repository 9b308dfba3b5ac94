#!/usr/bin/env bash
# The web service under the program's load: simulated computers in groups
# of 100 log in, then send heartbeats every 300 s, and each group's lone
# master reads the server number every 20 s. For each size (COMPUTERS,
# default "10000 30000 100000") it prints the p50 and p99 answer times of
# the steady phase (SECONDS long, default 60) beside the bare
# public-address page of the same run (the reference), and the service's
# CPU use in that phase. Goal: 100,000 computers with p99 under 50 ms.
# Everything runs on loopback. Usage: [COMPUTERS="..."] [STEADY_SECONDS=N] bench/service_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
COMPUTERS=${COMPUTERS:-"10000 30000 100000"}
SECONDS_STEADY=${STEADY_SECONDS:-60}
bash scripts/setup.sh
bash scripts/build.sh build-bench -DDB_BUILD_TESTS=OFF -DDB_WITH_QT=OFF >/dev/null
SERVICE=$PWD/build-bench/app/dovecotebridge-service
LOAD=$PWD/build-bench/bench/db-group-load
WORK=$(mktemp -d /tmp/dovecote-servicebench.XXXXXX)
SVC=
cleanup() {
  [ -n "$SVC" ] && kill -TERM "$SVC" 2>/dev/null && wait "$SVC" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

for n in $COMPUTERS; do
  rm -f "$WORK"/groups.db*
  # Every simulated computer comes from loopback: the per-address limits are off.
  "$SERVICE" --listen 127.0.0.1:18080 --database "$WORK/groups.db" --signups-per-hour 0 \
    --entries-per-minute 0 2>"$WORK/service.log" &
  SVC=$!
  for _ in $(seq 50); do grep -q serving "$WORK/service.log" && break; sleep 0.1; done
  echo "== $n computers"
  # The steady phase's CPU: ticks from the load tool's "logged in" line to its end.
  "$LOAD" 127.0.0.1 18080 "$n" "$SECONDS_STEADY" 32 | while IFS= read -r line; do
    echo "$line"
    case $line in *"logged in"*) cpu_ticks "$SVC" >"$WORK/ticks" ;; esac
  done
  used=$(( $(cpu_ticks "$SVC") - $(cat "$WORK/ticks") ))
  hz=$(getconf CLK_TCK)
  awk -v t="$used" -v hz="$hz" -v s="$SECONDS_STEADY" \
    'BEGIN { printf "service CPU in the steady phase: %.1f %% of one core\n", 100 * t / hz / s }'
  echo "service peak memory: $(awk '/VmHWM/ { print $2 / 1024 " MiB" }' "/proc/$SVC/status")"
  kill -TERM "$SVC"
  wait "$SVC" || true
  SVC=
done
