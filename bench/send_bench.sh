#!/usr/bin/env bash
# Sends a folder of 10,000 files of 4 KiB (random: "small"; English-like
# text: "text") and a folder of 1,000 files of 1 MiB ("medium") between two
# network namespaces joined by a veth pair, shaped to 1 Gbit/s and not
# shaped (SHAPES), each to an empty destination: with the program (two
# headless instances driven by dovecotebridge-ctl), with rsync (daemon mode)
# and with tar piped through socat. Prints files/s and MB/s (medians of
# ROUNDS runs, default 3), the link's floor (the folder's bytes at the rate
# iperf3 measures on that link) and the ratios. Then measures the time from
# "send add" to the first byte of a folder of 10 files on the wire (median of
# FIRST runs, default 5; tcpdump on the 1 Gbit/s link), sends one 2 GiB file
# with the program and prints both instances' peak memory (VmHWM).
# Needs root. Usage: [ROUNDS=N] [SETS="small text medium"] [SHAPES="1gbit none"]
#   [FIRST=N] [BIG_MIB=N] bench/send_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${ROUNDS:-3}
BIG_MIB=${BIG_MIB:-2048}
FIRST=${FIRST:-5}
bash scripts/setup.sh --bench
bash scripts/build.sh build-bench -DDB_BUILD_TESTS=OFF -DDB_WITH_QT=OFF >/dev/null
BIN=$PWD/build-bench/app/dovecotebridge
CTL=$PWD/build-bench/app/dovecotebridge-ctl

source bench/lib.sh
bench_workdir sendbench $(((BIG_MIB * 2 + 512) * 1024))
bench_pair dbs 10.215.0

SETS=${SETS-small text medium}
SHAPES=${SHAPES:-1gbit none}
echo "making the test folders ..."
mkdir -p "$WORK/small" "$WORK/medium" "$WORK/big" "$WORK/recv" "$WORK/in"
for set in $SETS; do
  case $set in
    small) head -c $((10000 * 4096)) /dev/urandom | split -b 4096 -a 5 -d - "$WORK/small/f" ;;
    text) text_files "$WORK/text" 10000 4096 ;;
    medium) head -c $((1000 * 1048576)) /dev/urandom | split -b 1048576 -a 4 -d - "$WORK/medium/f" ;;
    *) echo "unknown set: $set" >&2; exit 1 ;;
  esac
done
bench_marked_files "$WORK/first" 10 4096
[ "$BIG_MIB" -gt 0 ] && head -c $((BIG_MIB << 20)) /dev/urandom >"$WORK/big/big.bin"

# ---- the program: a receiver in B, a sender in A
start receiver "$B"
wait_for 30 connected receiver || { echo "the receiver did not start" >&2; exit 1; }
start sender "$A"
wait_for 60 connected sender || { echo "the sender did not join" >&2; exit 1; }
ctl receiver receive-root add "$WORK/in" >/dev/null
rid=$(ctl receiver status | jq -r .PcID)
sid=$(ctl sender status | jq -r .PcID)
dest="$rid:$WORK/in"
online() { ctl sender send roots | jq -e --arg id "$dest" '.Roots[] | select(.ID == $id) | .IsOnline' >/dev/null; }
wait_for 30 online || { echo "the sender does not see the receive folder" >&2; exit 1; }

run_program() {  # folder
  local src=$1 t0 t1
  t0=$(now)
  T0=$t0
  ctl sender send add "$dest" "$src" >/dev/null
  # "send wait" sees the end within a hundredth of a second.
  ctl sender send wait "$dest" "$src" --timeout 900 >/dev/null || { echo "the program's send failed" >&2; exit 1; }
  t1=$(now)
  diff -rq "$src" "$WORK/in/$(basename "$src")" >/dev/null || { echo "program copy differs" >&2; exit 1; }
  ctl sender send remove "$dest" "$src" >/dev/null
  ctl receiver receive remove "$WORK/in" "$src" "$sid" >/dev/null || true
  elapsed "$t0" "$t1"
}

bench_rsync_daemon "$B" 7712 "$WORK/recv" rw

run_rsync() {  # folder
  local src=$1 t0 t1
  t0=$(now)
  ip netns exec "$A" rsync -r -t -q --whole-file "$src" rsync://10.215.0.2:7712/bench/
  t1=$(now)
  diff -rq "$src" "$WORK/recv/$(basename "$src")" >/dev/null || { echo "rsync copy differs" >&2; exit 1; }
  elapsed "$t0" "$t1"
}

run_tar() {  # folder
  local src=$1 t0 t1
  mkdir -p "$WORK/recv"
  ip netns exec "$B" sh -c "socat -u TCP-LISTEN:7713,reuseaddr - | tar -x -C '$WORK/recv'" &
  local pid=$!
  sleep 0.3
  t0=$(now)
  tar -c -C "$(dirname "$src")" "$(basename "$src")" | ip netns exec "$A" socat -u - TCP:10.215.0.2:7713
  wait $pid
  t1=$(now)
  diff -rq "$src" "$WORK/recv/$(basename "$src")" >/dev/null || { echo "tar copy differs" >&2; exit 1; }
  elapsed "$t0" "$t1"
}

settle() {
  rm -rf "$WORK/recv/"* "$WORK/in/"*
  sync
  sleep 1
}

printf '%-6s %-8s %-8s %10s %10s %10s %10s\n' link folder tool seconds files/s MB/s floor
declare -A RATE
for shape in $SHAPES; do
  bench_set_shape "$shape"
  link=$(bench_link_rate 10.215.0.2)
  for set in $SETS; do
    src="$WORK/$set"
    files=$(find "$src" -type f | wc -l)
    bytes=$(du -sb "$src" | awk '{ print $1 }')
    floor=$(bench_floor "$bytes" "$link")
    tools=(program rsync tar)
    declare -A times=()
    for ((round = 0; round < ROUNDS; round++)); do
      for ((k = 0; k < 3; k++)); do
        tool=${tools[$(((round + k) % 3))]}
        settle
        times[$tool]+="$("run_$tool" "$src") "
      done
    done
    for tool in program rsync tar; do
      t=$(printf '%s\n' ${times[$tool]} | median)
      fps=$(awk -v n="$files" -v t="$t" 'BEGIN { printf "%.0f", n / t }')
      mbs=$(awk -v b="$bytes" -v t="$t" 'BEGIN { printf "%.1f", b / t / 1e6 }')
      RATE[$shape.$set.$tool]=$fps
      printf '%-6s %-8s %-8s %10.2f %10s %10s %10s\n' "$shape" "$set" "$tool" "$t" "$fps" "$mbs" "$floor"
    done
    unset times
  done
  printf '(link %s: iperf3 measured %.0f MB/s)\n' "$shape" "$(awk -v r="$link" 'BEGIN { print r / 1e6 }')"
done
for shape in $SHAPES; do
  for set in $SETS; do
    printf '%-6s %-8s program/rsync %.2f  program/tar %.2f  (files/s)\n' "$shape" "$set" \
      "$(awk -v a="${RATE[$shape.$set.program]}" -v b="${RATE[$shape.$set.rsync]}" 'BEGIN { print a / b }')" \
      "$(awk -v a="${RATE[$shape.$set.program]}" -v b="${RATE[$shape.$set.tar]}" 'BEGIN { print a / b }')"
  done
done
echo "(small: 10,000 files of 4 KiB random; text: 10,000 of 4 KiB text; medium: 1,000 files of 1 MiB; medians of $ROUNDS rounds; floor: the folder's bytes at the link's measured rate)"

# ---- the time to the first byte: "send add" of 10 files of 4 KiB to the
# first of their bytes on the wire
[ "$FIRST" -gt 0 ] && bench_first_byte "$FIRST" 10.215.0.1 "send add" run_program "$WORK/first"

# ---- peak memory during one large file (on the 1 Gbit/s link)
[ "$BIG_MIB" -gt 0 ] || exit 0
bench_set_shape 1gbit
settle
t=$(run_program "$WORK/big")
printf 'one %d MiB file: %.1f s; peak memory (VmHWM): sender %s MB, receiver %s MB\n' \
  "$BIG_MIB" "$t" "$(hwm "$PID_sender")" "$(hwm "$PID_receiver")"
