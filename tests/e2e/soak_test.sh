#!/usr/bin/env bash
# kill -9 at random moments: one computer sends a large file and 2,000 small
# files to another and downloads the same mix from its share, and is killed
# 16 times on the way. Both items then complete byte-identical, and the
# progress shown never goes backwards: not within a run, and not below what
# was shown two seconds before a kill (the state is saved within a second of
# a change).
DB_BIN=$1
DB_CTL=$2
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/netns.sh"
net_require
net_init
net_host hub 1
net_host peer 2
net_host victim 3

KILLS=${DB_SOAK_KILLS:-16}

# Both directions at 16 Mbit/s, so the kills fall inside the transfers.
for host in peer victim; do
  ip netns exec "${NET_NS[$host]}" tc qdisc add dev eth0 root tbf rate 16mbit burst 64kb latency 200ms ||
    fail "no rate limit on $host"
done

make_mix() {
  mkdir -p "$1/small"
  head -c 62914560 /dev/urandom >"$1/large.bin"
  head -c 16384000 /dev/urandom | split -b 8192 -a 4 -d - "$1/small/f"
  [ "$(find "$1/small" -type f | wc -l)" = 2000 ] || fail "the mix has no 2000 small files"
}

start_victim() {
  DB_SEND_RETRY_SECONDS=2 DB_SHAREDOWN_RETRY_SECONDS=2 db_start_in victim headless
  wait_until 40 connected victim || fail "the victim did not join"
}

db_start_in hub headless
wait_until 20 connected hub || fail "the hub is not connected"
db_start_in peer headless
wait_until 40 connected peer || fail "the peer did not join"
start_victim
pid=$(field peer PcID)

mkdir -p "$DB_WORK/in" "$DB_WORK/got"
make_mix "$DB_WORK/out"
make_mix "$DB_WORK/pub"
db_ctl peer receive-root add "$DB_WORK/in" >/dev/null || fail "receive-root add"
db_ctl peer share add "$DB_WORK/pub" >/dev/null || fail "share add"
dest="$pid:$DB_WORK/in"
dest_online() {
  db_ctl victim send roots | jq -e --arg id "$dest" '.Roots[] | select(.ID == $id) | .IsOnline' >/dev/null
}
lists_share() {
  db_ctl victim share tree | jq -e --arg id "$pid" --arg p "$DB_WORK/pub" \
    '.Roots[] | select(.ID == $id) | .Shares[] | select(.Path == $p)' >/dev/null
}
wait_until 20 dest_online || fail "the victim does not see the receive folder"
wait_until 20 lists_share || fail "the victim does not see the share"
db_ctl victim send add "$dest" "$DB_WORK/out" >/dev/null || fail "send add"
db_ctl victim download add "$pid" "$DB_WORK/pub" "$DB_WORK/got/pub" >/dev/null || fail "download add"

# One sample line per look: seconds send% download% and whether both are
# complete. An item not sized yet (a new item reads 100 % until its first
# compare) is -1; one that counts more than it holds is a fault at once.
samples="$DB_WORK/samples"
: >"$samples"
shown() {
  jq -r --arg size "$1" 'if (.[$size] // 0) <= 0 then "-1 \(.IsCompleted)"
    elif .CompletedSize > .[$size] then "over"
    else "\(.Percentage) \(.IsCompleted)" end'
}
look() {
  local s d
  s=$(db_ctl victim send item "$dest" "$DB_WORK/out" 2>/dev/null | shown ItemSize)
  d=$(db_ctl victim download item "$pid" "$DB_WORK/pub" 2>/dev/null | shown FileSize)
  [ "$s" != over ] || fail "the send counts more than it holds: $(db_ctl victim send item "$dest" "$DB_WORK/out")"
  [ "$d" != over ] ||
    fail "the download counts more than it holds: $(db_ctl victim download item "$pid" "$DB_WORK/pub")"
  [ -n "$s" ] && [ -n "$d" ] || return 1
  printf '%s %s %s\n' "$(date +%s.%N)" "${s% *}" "${d% *}" >>"$samples"
  [ "${s#* }" = true ] && [ "${d#* }" = true ]
}
# The floor for the samples after a kill: the highest of those taken at
# least two seconds before it. Within a run each sample keeps the run's highest.
floor_s=0
floor_d=0
check_run() {
  local from=$1
  awk -v from="$from" -v fs="$floor_s" -v fd="$floor_d" '
    $1 >= from && $2 >= 0 {
      if ($2 < fs) { print "send went back from " fs "% to " $2 "%"; bad = 1 }
      if ($2 > fs) fs = $2
    }
    $1 >= from && $3 >= 0 {
      if ($3 < fd) { print "download went back from " fd "% to " $3 "%"; bad = 1 }
      if ($3 > fd) fd = $3
    }
    END { exit bad }' "$samples"
}
# saved_before FROM UNTIL COLUMN FLOOR: the floor raised by the run's samples up to UNTIL.
saved_before() {
  awk -v from="$1" -v until="$2" -v col="$3" -v floor="$4" \
    '$1 >= from && $1 <= until && $col > floor { floor = $col } END { print floor }' "$samples"
}

done_early=0
for ((k = 1; k <= KILLS; ++k)); do
  run_from=$(date +%s.%N)
  # 0.5 to 4 s of work after joining, then the kill.
  until_kill=$((SECONDS + 1 + RANDOM % 4))
  while [ $SECONDS -lt $until_kill ]; do
    look && done_early=1
    sleep 0.2
  done
  kill -KILL "${DB_PIDS[victim]}"
  wait "${DB_PIDS[victim]}" 2>/dev/null
  unset 'DB_PIDS[victim]'
  killed_at=$(date +%s.%N)
  why=$(check_run "$run_from") ||
    fail "progress went backwards before kill $k: $why; the last looks: $(tail -30 "$samples")"
  cutoff=$(awk -v t="$killed_at" 'BEGIN { printf "%.3f", t - 2 }')
  floor_s=$(saved_before "$run_from" "$cutoff" 2 "$floor_s")
  floor_d=$(saved_before "$run_from" "$cutoff" 3 "$floor_d")
  start_victim
done

run_from=$(date +%s.%N)
deadline=$((SECONDS + 300))
until look; do
  [ $SECONDS -lt $deadline ] || fail "not complete 300 s after the last kill: $(tail -1 "$samples")"
  sleep 0.5
done
why=$(check_run "$run_from") || fail "progress went backwards after the last kill: $why"
db_ctl victim send item "$dest" "$DB_WORK/out" | jq -e '.IsCompleted and .StatusText == "文件完成"' >/dev/null ||
  fail "the send item: $(db_ctl victim send item "$dest" "$DB_WORK/out" | jq -c 'del(.Errors)')"
db_ctl victim download item "$pid" "$DB_WORK/pub" | jq -e '.IsCompleted and .StatusText == "文件完成"' >/dev/null ||
  fail "the download item: $(db_ctl victim download item "$pid" "$DB_WORK/pub" | jq -c 'del(.Errors)')"
differ() { diff <(sums "$1") <(sums "$2") | head -5; ls -l "$2/large.bin" 2>&1; }
[ "$(sums "$DB_WORK/out")" = "$(sums "$DB_WORK/in/out")" ] ||
  fail "the sent mix differs at the receiver: $(differ "$DB_WORK/out" "$DB_WORK/in/out")"
[ "$(sums "$DB_WORK/pub")" = "$(sums "$DB_WORK/got/pub")" ] ||
  fail "the downloaded mix differs: $(differ "$DB_WORK/pub" "$DB_WORK/got/pub")"
pass "$KILLS kills at random moments: the send and the download complete byte-identical, progress never went back$([ $done_early = 1 ] && echo ' (both were complete before the last kill)')"
