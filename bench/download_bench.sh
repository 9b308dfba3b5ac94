#!/usr/bin/env bash
# Downloads a shared folder of 10,000 files of 4 KiB (random: "small";
# English-like text: "text"), one of 1,000 files of 1 MiB ("medium") and a
# shared 1 GiB file ("big") from one
# network namespace to another over a veth pair, shaped to 1 Gbit/s and not
# shaped (SHAPES), each into an empty folder: with the program (an owner and
# a downloader, two headless instances driven by dovecotebridge-ctl) and
# with rsync pulling from a daemon on the owner's side. Prints files/s and
# MB/s (medians of ROUNDS runs, default 3), the link's floor (the folder's
# bytes at the rate iperf3 measures on that link), the ratios, the time from
# "download add" to the first byte of a folder of 10 files on the wire
# (median of FIRST runs, default 5; tcpdump on the 1 Gbit/s link) and the
# peak memory. Needs root.
# Usage: [ROUNDS=N] [SETS="small text medium big"] [SHAPES="1gbit none"] [FIRST=N]
#   [BIG_MIB=N] bench/download_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${ROUNDS:-3}
BIG_MIB=${BIG_MIB:-1024}
FIRST=${FIRST:-5}
bash scripts/setup.sh --bench
bash scripts/build.sh build-bench -DDB_BUILD_TESTS=OFF -DDB_WITH_QT=OFF >/dev/null
BIN=$PWD/build-bench/app/dovecotebridge
CTL=$PWD/build-bench/app/dovecotebridge-ctl

source bench/lib.sh
bench_workdir downbench $(((BIG_MIB * 2 + 2560) * 1024))
bench_pair dbd 10.216.0
# The data flows from the owner (A) to the downloader (B).
SETS=${SETS-small text medium big}
SHAPES=${SHAPES:-1gbit none}

echo "making the shared folders ..."
mkdir -p "$WORK/pub/small" "$WORK/pub/big" "$WORK/got" "$WORK/recv"
for set in $SETS; do
  case $set in
    small) head -c $((10000 * 4096)) /dev/urandom | split -b 4096 -a 5 -d - "$WORK/pub/small/f" ;;
    text) text_files "$WORK/pub/text" 10000 4096 ;;
    medium) mkdir -p "$WORK/pub/medium" && head -c $((1000 * 1048576)) /dev/urandom | split -b 1048576 -a 4 -d - "$WORK/pub/medium/f" ;;
    big) head -c $((BIG_MIB << 20)) /dev/urandom >"$WORK/pub/big/big.bin" ;;
    *) echo "unknown set: $set" >&2; exit 1 ;;
  esac
done

bench_marked_files "$WORK/pub/first" 10 4096

bench_share_pair "$WORK/pub"
oid=$OID

run_program() {  # set
  local src="$WORK/pub/$1" t0 t1
  t0=$(now)
  T0=$t0
  ctl down download add "$oid" "$src" "$WORK/got/$1" --folder >/dev/null
  # "download wait" sees the end within a hundredth of a second.
  ctl down download wait "$oid" "$src" --timeout 900 >/dev/null || { echo "the program's download failed" >&2; exit 1; }
  t1=$(now)
  diff -rq "$src" "$WORK/got/$1" >/dev/null || { echo "program copy differs" >&2; exit 1; }
  ctl down download remove "$oid" "$src" >/dev/null
  elapsed "$t0" "$t1"
}

bench_rsync_daemon "$A" 7714 "$WORK/pub" ro

run_rsync() {  # set
  local t0 t1
  t0=$(now)
  ip netns exec "$B" rsync -r -t -q --whole-file "rsync://10.216.0.1:7714/bench/$1" "$WORK/recv/"
  t1=$(now)
  diff -rq "$WORK/pub/$1" "$WORK/recv/$1" >/dev/null || { echo "rsync copy differs" >&2; exit 1; }
  elapsed "$t0" "$t1"
}

settle() {
  rm -rf "$WORK/recv/"* "$WORK/got/"*
  sync
  sleep 1
}

printf '%-6s %-8s %-8s %10s %10s %10s %10s\n' link folder tool seconds files/s MB/s floor
declare -A RATE MBS
for shape in $SHAPES; do
  bench_set_shape "$shape"
  link=$(bench_link_rate 10.216.0.2)
  for set in $SETS; do
    files=$(find "$WORK/pub/$set" -type f | wc -l)
    bytes=$(du -sb "$WORK/pub/$set" | awk '{ print $1 }')
    floor=$(bench_floor "$bytes" "$link")
    tools=(program rsync)
    declare -A times=()
    for ((round = 0; round < ROUNDS; round++)); do
      for ((k = 0; k < 2; k++)); do
        tool=${tools[$(((round + k) % 2))]}
        settle
        times[$tool]+="$("run_$tool" "$set") "
      done
    done
    for tool in program rsync; do
      t=$(printf '%s\n' ${times[$tool]} | median)
      fps=$(awk -v n="$files" -v t="$t" 'BEGIN { printf "%.0f", n / t }')
      mbs=$(awk -v b="$bytes" -v t="$t" 'BEGIN { printf "%.1f", b / t / 1e6 }')
      RATE[$shape.$set.$tool]=$fps
      MBS[$shape.$set.$tool]=$mbs
      printf '%-6s %-8s %-8s %10.2f %10s %10s %10s\n' "$shape" "$set" "$tool" "$t" "$fps" "$mbs" "$floor"
    done
    unset times
  done
  printf '(link %s: iperf3 measured %.0f MB/s)\n' "$shape" "$(awk -v r="$link" 'BEGIN { print r / 1e6 }')"
done
for shape in $SHAPES; do
  for set in $SETS; do
    if [ "$set" = big ]; then
      printf '%-6s %-8s program/rsync %.2f (MB/s)\n' "$shape" "$set" \
        "$(awk -v a="${MBS[$shape.$set.program]}" -v b="${MBS[$shape.$set.rsync]}" 'BEGIN { print a / b }')"
    else
      printf '%-6s %-8s program/rsync %.2f (files/s)\n' "$shape" "$set" \
        "$(awk -v a="${RATE[$shape.$set.program]}" -v b="${RATE[$shape.$set.rsync]}" 'BEGIN { print a / b }')"
    fi
  done
done
# The time to the first byte: "download add" of 10 files of 4 KiB to the
# first of their bytes on the wire.
[ "$FIRST" -gt 0 ] && bench_first_byte "$FIRST" 10.216.0.1 "download add" run_program first
printf 'peak memory (VmHWM): owner %s MB, downloader %s MB\n' "$(hwm "$PID_owner")" "$(hwm "$PID_down")"
echo "(small: 10,000 files of 4 KiB random; text: 10,000 of 4 KiB text; medium: 1,000 files of 1 MiB; big: one $BIG_MIB MiB file; medians of $ROUNDS rounds; floor: the folder's bytes at the link's measured rate)"
