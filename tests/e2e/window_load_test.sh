#!/usr/bin/env bash
# The window stays responsive under load: while 10,000 small files are
# received (a folder of 9,500 and 500 files sent one by one, so the receiving
# page has 501 rows to follow), the longest gap between the window's 20 ms
# timer ticks is measured and reported; it must stay within
# DB_STALL_LIMIT_MS (100 ms unless told otherwise).
DB_BIN=$1
DB_CTL=$2
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/netns.sh"
command -v Xvfb >/dev/null || { echo "Xvfb missing; skipped"; exit 0; }
net_require
net_init
net_host ui 1
net_host sender 2
limit=${DB_STALL_LIMIT_MS:-100}

start_xvfb || fail "Xvfb did not start"

db_start_in sender headless
wait_until 20 connected sender || fail "the sender is not connected"
db_start_in ui
wait_until 40 connected ui || fail "the window did not join"
uid=$(field ui PcID)
mkdir -p "$DB_WORK/in"
db_ctl ui receive-root add "$DB_WORK/in" >/dev/null || fail "receive-root add"
dest="$uid:$DB_WORK/in"
dest_online() {
  db_ctl sender send roots | jq -e --arg id "$dest" '.Roots[] | select(.ID == $id) | .IsOnline' >/dev/null
}
wait_until 20 dest_online || fail "the sender does not see the receive folder"

src="$DB_WORK/many"
single="$DB_WORK/single"
mkdir -p "$src" "$single"
for i in $(seq 1 9500); do printf 'file %s\n' "$i" >"$src/f$i.txt"; done
for i in $(seq 1 500); do printf 'single %s\n' "$i" >"$single/s$i.txt"; done
db_ctl ui window page 2 >/dev/null || fail "window page"
db_ctl ui window stall reset >/dev/null || fail "window stall reset"
start=$SECONDS
db_ctl sender send add "$dest" "$src" "$single"/*.txt >/dev/null || fail "send add"
db_ctl sender send wait "$dest" "$src" --timeout 400 >/dev/null || fail "the folder did not arrive"
all_there() { [ "$(find "$DB_WORK/in" -type f | wc -l)" -eq 10000 ]; }
wait_until 400 all_there || fail "received $(find "$DB_WORK/in" -type f | wc -l) files"
stall=$(db_ctl ui window stall get) || fail "window stall get"
rows=$(db_ctl ui receive list | jq '[.Roots[].Items[]] | length')
[ "$rows" -eq 501 ] || fail "the receive list has $rows items"
echo "10,000 files received in $((SECONDS - start)) s; longest event-loop stall: $stall ms (limit $limit ms)"
[ "$stall" -le "$limit" ] || fail "the window stalled for $stall ms"
pass "the window stayed responsive"
