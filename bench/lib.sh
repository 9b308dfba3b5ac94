# What the benchmarks share: a work folder in memory when there is room, two
# network namespaces joined by a veth pair, headless instances driven by
# dovecotebridge-ctl, timing and medians. Source it from the repository root.

# bench_workdir NAME NEED_KIB: sets WORK (in /dev/shm when NEED_KIB fit there),
# so the disk's write-back does not blur the comparison of transfer paths.
bench_workdir() {
  if [ -d /dev/shm ] && [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -gt "$2" ]; then
    WORK=$(mktemp -d "/dev/shm/dovecote-$1.XXXXXX")
  else
    WORK=$(mktemp -d "/tmp/dovecote-$1.XXXXXX")
  fi
}

# bench_pair PREFIX NET: namespaces A and B (PREFIX + a random ID) joined by a
# veth pair, A at NET.1 and B at NET.2; removed again (with every process
# in them and WORK) at exit.
PIDS=()
bench_pair() {
  local id
  id=$(printf '%04x' $((RANDOM)))
  A=${1}A$id
  B=${1}B$id
  VA=va$id
  trap bench_cleanup EXIT
  ip netns add "$A"
  ip netns add "$B"
  ip link add "va$id" type veth peer name "vb$id"
  ip link set "va$id" netns "$A"
  ip link set "vb$id" netns "$B"
  ip -n "$A" addr add "$2.1/24" brd + dev "va$id"
  ip -n "$B" addr add "$2.2/24" brd + dev "vb$id"
  for ns in "$A" "$B"; do ip -n "$ns" link set lo up; done
  ip -n "$A" link set "va$id" up
  ip -n "$B" link set "vb$id" up
}
# bench_shape: A's side of the pair sends at most 1 Gbit/s; bench_unshape
# lifts the limit again; bench_set_shape 1gbit|none picks one of the two.
bench_shape() { ip netns exec "$A" tc qdisc add dev "$VA" root tbf rate 1gbit burst 256kb latency 20ms; }
bench_unshape() { ip netns exec "$A" tc qdisc del dev "$VA" root 2>/dev/null || true; }
bench_set_shape() {
  bench_unshape
  [ "$1" = none ] || bench_shape
}
# bench_link_rate B_ADDRESS: what the link carries from A to B now, in
# bytes/s (iperf3, 2 s), for the floor printed beside each time.
bench_link_rate() {
  ip netns exec "$B" iperf3 -s -1 -p 7719 >/dev/null 2>&1 &
  local server=$!
  sleep 0.3
  ip netns exec "$A" iperf3 -c "$1" -p 7719 -t 2 -J 2>/dev/null |
    jq -r '.end.sum_received.bits_per_second / 8 | floor'
  wait "$server" 2>/dev/null || true
}
# bench_floor BYTES RATE: the seconds the link needs for BYTES at RATE bytes/s.
bench_floor() { awk -v b="$1" -v r="$2" 'BEGIN { printf "%.2f", (r > 0 ? b / r : 0) }'; }
# text_files DIR COUNT SIZE: the text set, shared with the tests.
source scripts/text_files.sh
# bench_marked_files DIR COUNT SIZE: COUNT files of SIZE random bytes, each
# starting with MARKER, so the capture can tell when the first of them
# reaches the wire.
MARKER=DovecoteFirstByte
bench_marked_files() {
  mkdir -p "$1"
  for ((i = 0; i < $2; i++)); do
    { printf '%s' "$MARKER"; head -c $(($3 - ${#MARKER})) /dev/urandom; } >"$1/m$i"
  done
}
# bench_capture_start SOURCE_ADDRESS: records what A sends from SOURCE_ADDRESS
# over TCP with a payload (tcpdump on A's veth); bench_capture_stop ends it.
bench_capture_start() {
  rm -f "$WORK/cap.pcap" "$WORK/cap.err"
  ip netns exec "$A" tcpdump -i "$VA" --immediate-mode -U -n -w "$WORK/cap.pcap" \
    "tcp and src host $1 and (ip[2:2] - ((ip[0] & 0xf) << 2) - ((tcp[12] & 0xf0) >> 2)) != 0" 2>"$WORK/cap.err" &
  CAPTURE=$!
  local deadline=$((SECONDS + 10))
  until grep -q listening "$WORK/cap.err" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || { echo "tcpdump did not start" >&2; return 1; }
    sleep 0.05
  done
}
bench_capture_stop() {
  kill -INT "$CAPTURE" 2>/dev/null || true
  wait "$CAPTURE" 2>/dev/null || true
}
# bench_first_marker_ms T0: milliseconds from T0 (seconds, as now prints
# them) to the first captured packet that carries MARKER.
bench_first_marker_ms() {
  local hex
  hex=$(printf '%s' "$MARKER" | od -An -tx1 | tr -d ' \n')
  # awk reads to the end: leaving early would fail the pipe.
  tcpdump -r "$WORK/cap.pcap" -tt -n -x 2>/dev/null | awk -v t0="$1" -v m="$hex" '
    function check() { if (!found && bytes ~ m) { printf "%.0f\n", (stamp - t0) * 1000; found = 1 } }
    /^[0-9]+\.[0-9]+ / { check(); stamp = $1; bytes = ""; next }
    /^\t0x/ { for (i = 2; i <= NF; i++) bytes = bytes $i }
    END { check(); if (!found) print "none" }'
}
# bench_first_byte ROUNDS SOURCE_ADDRESS WHAT COMMAND...: runs COMMAND (which
# sets T0 as it starts the transfer of the marked files) ROUNDS times on the
# 1 Gbit/s link, each after the script's settle, with the capture on, and
# prints the median time from WHAT to the first marked byte on the wire.
bench_first_byte() {
  local rounds=$1 source=$2 what=$3 round firsts=()
  shift 3
  bench_set_shape 1gbit
  for ((round = 0; round < rounds; round++)); do
    settle
    bench_capture_start "$source"
    "$@" >/dev/null
    bench_capture_stop
    firsts+=("$(bench_first_marker_ms "$T0")")
  done
  printf 'first byte of 10 files of 4 KiB after "%s": median %s ms (runs: %s)\n' \
    "$what" "$(printf '%s\n' "${firsts[@]}" | median)" "${firsts[*]}"
}
# bench_rsync_daemon NAMESPACE PORT FOLDER ro|rw: an rsync daemon in
# NAMESPACE serving FOLDER as the module "bench", stopped at exit.
bench_rsync_daemon() {
  cat >"$WORK/rsyncd-$2.conf" <<CONF
use chroot = no
uid = root
gid = root
[bench]
path = $3
read only = $([ "$4" = ro ] && echo yes || echo no)
CONF
  ip netns exec "$1" rsync --daemon --no-detach --port="$2" --config="$WORK/rsyncd-$2.conf" &
  PIDS+=($!)
  sleep 0.5
}
# bench_share_pair FOLDER: an owner in A sharing FOLDER and a requester
# ("down") in B that lists the share; sets OID to the owner's PC ID.
bench_share_listed() {  # FOLDER
  ctl down share tree | jq -e --arg id "$OID" --arg p "$1" \
    '.Roots[] | select(.ID == $id) | .Shares[] | select(.Path == $p)' >/dev/null
}
bench_share_pair() {
  start owner "$A"
  wait_for 30 connected owner || { echo "the owner did not start" >&2; exit 1; }
  start down "$B"
  wait_for 60 connected down || { echo "the downloader did not join" >&2; exit 1; }
  OID=$(ctl owner status | jq -r .PcID)
  ctl owner share add "$1" >/dev/null
  wait_for 30 bench_share_listed "$1" || { echo "the downloader does not see the share" >&2; exit 1; }
}
bench_cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  ip netns pids "$A" 2>/dev/null | xargs -r kill 2>/dev/null || true
  ip netns pids "$B" 2>/dev/null | xargs -r kill 2>/dev/null || true
  ip netns del "$A" 2>/dev/null || true
  ip netns del "$B" 2>/dev/null || true
  rm -rf "$WORK"
}

# Instances: ctl HOST ARGS..., start HOST NAMESPACE (sets PID_HOST),
# connected HOST; BIN and CTL name the program and its control client.
ctl() {
  local host=$1
  shift
  XDG_DATA_HOME="$WORK/app-$host" "$CTL" "$@"
}
start() {
  local host=$1 ns=$2
  mkdir -p "$WORK/app-$host"
  ip netns exec "$ns" env XDG_DATA_HOME="$WORK/app-$host" "$BIN" headless >"$WORK/$host.log" 2>&1 &
  PIDS+=($!)
  eval "PID_$host=$!"
}
wait_for() {  # seconds command...
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt "$deadline" ] || return 1
    sleep 0.2
  done
}
connected() { [ "$(ctl "$1" status | jq -r .Connection)" = "已连接" ]; }
# Peak memory of a process in MB.
hwm() { awk '/VmHWM/ { printf "%.0f", $2 / 1024 }' "/proc/$1/status"; }

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
