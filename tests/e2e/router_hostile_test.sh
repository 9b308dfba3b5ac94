#!/usr/bin/env bash
# A LAN computer that answers as the router (at the address a computer
# guesses for its gateway) cannot hold the network run, fill the memory or
# keep the program from ending: a description without end, one byte every
# 2 s, a control address where nobody answers, SSDP and NAT-PMP junk. Each
# run is timed against one with the mapping off: the election comes as
# fast, the peak memory stays within 100 MB of it, and `exit` ends the
# program within a second, while the router is still being asked.
DB_BIN=$1
DB_CTL=$2
DB_ROUTER=$3
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/router.sh"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
peak_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }
# Memory means little under ThreadSanitizer's shadow: there the figures are printed only.
under_tsan() { [ -n "${DB_UNDER_TSAN:-}" ]; }

# timed_exit PID: asks the computer to exit and times it; sets EXIT_S, and
# fails unless it ended with code 0.
timed_exit() {
  local pid=$1 started code
  started=$(now)
  db_ctl pc exit >/dev/null
  wait_exit "$pid" 10
  code=$?
  EXIT_S=$(elapsed "$started" "$(now)")
  unset 'DB_PIDS[pc]'
  [ "$code" -eq 0 ] || fail "exit ended with code $code after ${EXIT_S}s"
}

# run MAPPING HOLD_SECONDS: starts the computer, times its election, lets
# the router be asked for HOLD_SECONDS more, then times `exit`. Sets
# ELECTION, PEAK_KB, EXIT_S.
run() {
  local mapping=$1 hold=$2 started pid
  started=$(now)
  DB_PORT_MAPPING=$mapping db_start_in pc headless
  pid=${DB_PIDS[pc]}
  wait_until 40 connected pc || fail "no election with the mapping $mapping: $(tail -5 "$DB_WORK/pc.log")"
  ELECTION=$(elapsed "$started" "$(now)")
  sleep "$hold"
  PEAK_KB=$(peak_kb "$pid")
  timed_exit "$pid"
}

run off 6
base_election=$ELECTION
base_peak=$PEAK_KB
base_exit=$EXIT_S
echo "mapping off: election ${base_election}s, peak $((base_peak / 1024)) MB, exit ${base_exit}s"

# A run must not be slower at its election than a second (and the poll's
# step) behind the one without mapping; its exit must stay under a second
# beyond the exit without a router.
check() {
  local name=$1
  echo "$name: election ${ELECTION}s, peak $((PEAK_KB / 1024)) MB, exit ${EXIT_S}s"
  awk -v e="$ELECTION" -v b="$base_election" 'BEGIN { exit !(e <= b + 1.5) }' ||
    fail "$name: the election took ${ELECTION}s, ${base_election}s with the mapping off"
  awk -v e="$EXIT_S" -v b="$base_exit" 'BEGIN { exit !(e <= 1.0 || e <= b + 0.5) }' ||
    fail "$name: exit took ${EXIT_S}s"
  under_tsan || [ $((PEAK_KB - base_peak)) -lt $((100 * 1024)) ] ||
    fail "$name: the peak memory rose by $(((PEAK_KB - base_peak) / 1024)) MB"
}

cases=(
  "a description without end|--upnp --description endless"
  "one byte every 2 s|--upnp --description trickle"
  "a control address nobody answers|--upnp --silent-control 5001"
  "SSDP answers without end|--upnp --ssdp-junk"
  "NAT-PMP junk|--natpmp --natpmp-junk"
)
for c in "${cases[@]}"; do
  name=${c%%|*}
  # shellcheck disable=SC2086
  router_start ${c#*|}
  case "$name" in NAT-PMP*) ip -n "${NET_NS[pc]}" route replace default via "$rip" ;; esac
  run on 6
  check "$name"
  router_stop
  ip -n "${NET_NS[pc]}" route del default 2>/dev/null
  pass "$name: the election as fast as without the mapping, memory bounded, exit at once"
done

# Exit in the midst of the router's answer, within a second of the start.
router_start --upnp --description trickle
DB_PORT_MAPPING=on db_start_in pc headless
wait_until 20 db_ctl pc status || fail "the computer did not answer"
timed_exit "${DB_PIDS[pc]}"
awk -v e="$EXIT_S" -v b="$base_exit" 'BEGIN { exit !(e <= 1.0 || e <= b + 0.5) }' ||
  fail "exit during discovery took ${EXIT_S}s"
pass "exit during discovery: ${EXIT_S}s, code 0"
