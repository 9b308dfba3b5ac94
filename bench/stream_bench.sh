#!/usr/bin/env bash
# Streams a 1 GiB random file and 1 GiB of text between two network
# namespaces joined by a veth pair, once unlimited and once shaped to
# 1 Gbit/s, through the program's stream protocol, a plain TCP pipe (socat)
# and rsync (daemon mode). Prints the median MB/s of each tool and the median
# of the per-round ratios to the plain pipe, then the program's CPU seconds
# per GiB on each side, and the receiving program's peak memory with ten
# streams at once.
#
# Fairness: writing a brand-new file costs the receiver the memory the host
# took back when the previous output was deleted, whatever the tool. So every
# run starts from the same state (previous output deleted, caches synced, a
# pause), the tools take turns in a rotating order, and each is run ROUNDS
# times (default 5) with the median kept.
# Needs root. Usage: [ROUNDS=N] [MANY_MIB=M] bench/stream_bench.sh [SIZE_MIB] (default 1024)
set -euo pipefail
cd "$(dirname "$0")/.."
SIZE_MIB=${1:-1024}
ROUNDS=${ROUNDS:-5}
MANY_MIB=${MANY_MIB:-256}
bash scripts/setup.sh --bench
bash scripts/build.sh build-bench -DDB_BUILD_TESTS=OFF -DDB_WITH_QT=OFF >/dev/null
TOOL=$PWD/build-bench/bench/db-stream-tool

source bench/lib.sh
bench_workdir bench $((SIZE_MIB * 4 * 1024 + MANY_MIB * 11 * 1024))
bench_pair dbb 10.214.0

echo "making test files ($SIZE_MIB MiB each) ..."
head -c "$((SIZE_MIB << 20))" /dev/urandom >"$WORK/random.bin"
awk 'BEGIN { srand(7); split("the of and to in is was that for on with as by at from his it an were are which this be or has had not but also its after first new more two one other their all time can into been who only her most over years three such made some may when out then people used school they so city world these there about many part between same during him since state up while under no both", w, " ");
  n = 0; while (n < 64 * 1048576) { line = ""; for (i = 0; i < 12; i++) line = line w[int(rand() * 120) + 1] " "; print line; n += length(line) + 1 } }' >"$WORK/chunk.txt"
: >"$WORK/text.txt"
while [ "$(stat -c %s "$WORK/text.txt")" -lt "$((SIZE_MIB << 20))" ]; do cat "$WORK/chunk.txt" >>"$WORK/text.txt"; done
truncate -s "$((SIZE_MIB << 20))" "$WORK/text.txt"
rm -f "$WORK/chunk.txt"
mkdir -p "$WORK/recv"

cat >"$WORK/rsyncd.conf" <<CONF
use chroot = no
uid = root
gid = root
[bench]
path = $WORK/recv
read only = no
CONF

mbps() { awk -v b="$1" -v t="$2" 'BEGIN { printf "%.1f", b / t / 1e6 }'; }

per_gib() { awk -v c="$1" -v b="$2" 'BEGIN { printf "%.3f\n", c / (b / 1073741824) }'; }

run_stream() {  # file; CPU seconds per GiB go to $WORK/cpu-recv and $WORK/cpu-send
  rm -f "$WORK/recv/out"
  ip netns exec "$B" "$TOOL" recv 7700 "$WORK/recv/out" >"$WORK/recv.out" &
  local pid=$!
  local out bytes
  out=$(ip netns exec "$A" "$TOOL" send 10.214.0.2 7700 "$1")
  wait $pid
  cmp -s "$1" "$WORK/recv/out" || { echo "stream copy differs" >&2; exit 1; }
  bytes=$(stat -c %s "$1")
  per_gib "$(awk '{ print $1 }' "$WORK/recv.out")" "$bytes" >>"$WORK/cpu-recv"
  per_gib "$(echo "$out" | awk '{ print $3 }')" "$bytes" >>"$WORK/cpu-send"
  echo "$out" | awk '{ print $2 }'
}

run_socat() {  # file
  rm -f "$WORK/recv/out"
  ip netns exec "$B" socat -u -b 1048576 TCP-LISTEN:7701,reuseaddr "CREATE:$WORK/recv/out" &
  local pid=$!
  sleep 0.3
  local t0 t1
  t0=$(now)
  ip netns exec "$A" socat -u -b 1048576 "OPEN:$1" TCP:10.214.0.2:7701
  wait $pid
  t1=$(now)
  cmp -s "$1" "$WORK/recv/out" || { echo "socat copy differs" >&2; exit 1; }
  mbps "$(stat -c %s "$1")" "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')"
}

run_rsync() {  # file
  rm -f "$WORK/recv/"*
  local t0 t1
  t0=$(now)
  ip netns exec "$A" rsync -q --whole-file "$1" rsync://10.214.0.2:7702/bench/out
  t1=$(now)
  cmp -s "$1" "$WORK/recv/out" || { echo "rsync copy differs" >&2; exit 1; }
  mbps "$(stat -c %s "$1")" "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')"
}

ip netns exec "$B" rsync --daemon --no-detach --port=7702 --config="$WORK/rsyncd.conf" &

# The same state before every run: no output file, written pages on disk, a pause.
settle() {
  rm -f "$WORK/recv/"*
  sync
  sleep 1
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", a / b }'; }

printf '%-10s %-8s %10s %10s %10s %12s %12s %12s\n' link data stream socat rsync stream/socat stream/rsync rsync/socat
CPU_ROWS=()
for link in unlimited 1gbit; do
  if [ "$link" = 1gbit ]; then
    bench_shape
  fi
  for data in random text; do
    f="$WORK/$data.bin"
    [ "$data" = text ] && f="$WORK/text.txt"
    for k in s p r sp sr rp cpu-recv cpu-send; do : >"$WORK/$k"; done
    tools=(stream socat rsync)
    for ((round = 0; round < ROUNDS; round++)); do
      declare -A got=()
      for ((k = 0; k < 3; k++)); do
        tool=${tools[$(((round + k) % 3))]}  # each round starts with the next tool
        settle
        got[$tool]=$("run_$tool" "$f")
      done
      echo "${got[stream]}" >>"$WORK/s"
      echo "${got[socat]}" >>"$WORK/p"
      echo "${got[rsync]}" >>"$WORK/r"
      ratio "${got[stream]}" "${got[socat]}" >>"$WORK/sp"
      ratio "${got[stream]}" "${got[rsync]}" >>"$WORK/sr"
      ratio "${got[rsync]}" "${got[socat]}" >>"$WORK/rp"
      unset got
    done
    printf '%-10s %-8s %10s %10s %10s %12s %12s %12s\n' "$link" "$data" \
      "$(median <"$WORK/s")" "$(median <"$WORK/p")" "$(median <"$WORK/r")" \
      "$(median <"$WORK/sp")" "$(median <"$WORK/sr")" "$(median <"$WORK/rp")"
    CPU_ROWS+=("$(printf '%-10s %-8s %14s %14s' "$link" "$data" "$(median <"$WORK/cpu-recv")" "$(median <"$WORK/cpu-send")")")
  done
done
echo "(MB/s medians of $ROUNDS rounds, 1 MB = 10^6 bytes; ratios are medians of the per-round ratios)"
echo
printf '%-10s %-8s %14s %14s\n' link data "receiver CPU" "sender CPU"
printf '%s\n' "${CPU_ROWS[@]}"
echo "(the program's CPU seconds per GiB, medians)"

# Ten streams received at once by one program, on the shaped link: its peak memory.
echo
printf '%-8s %10s %12s\n' data streams "peak MB"
for data in random text; do
  f="$WORK/$data.bin"
  [ "$data" = text ] && f="$WORK/text.txt"
  head -c "$((MANY_MIB << 20))" "$f" >"$WORK/many.src"
  settle
  ip netns exec "$B" "$TOOL" recv 7700 "$WORK/recv/many" 10 >"$WORK/recv.out" &
  pid=$!
  senders=()
  for ((k = 0; k < 10; k++)); do
    ip netns exec "$A" "$TOOL" send 10.214.0.2 7700 "$WORK/many.src" >/dev/null &
    senders+=($!)
  done
  wait "${senders[@]}"
  wait $pid
  for ((k = 1; k <= 10; k++)); do
    cmp -s "$WORK/many.src" "$WORK/recv/many.$k" || { echo "stream copy $k differs" >&2; exit 1; }
  done
  printf '%-8s %10s %12s\n' "$data" 10 "$(awk '{ print $2 }' "$WORK/recv.out")"
done
echo "(each stream $MANY_MIB MiB; VmHWM of the receiving process)"
