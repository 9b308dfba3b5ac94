#!/usr/bin/env bash
# Downloading from another computer's share, end to end: browse and search
# show what is there, a varied tree arrives identical over several
# connections with the small files in archives, a second run moves nothing,
# a changed file travels again, a killed downloader resumes its large file,
# an owner that goes away is tried again, a stop holds until a start, an
# owner that cannot be reached connects back, and a busy owner is asked again.
DB_BIN=$1
DB_CTL=$2
DB_HOLD=$3
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/netns.sh"
net_require
net_init
net_host hub 1
net_host owner 2
net_host down 3

item() { db_ctl down download item "$oid" "$1"; }
item_is() { [ "$(item "$1" | jq -r ".$2")" = "$3" ]; }
lists_share() {
  db_ctl down share tree | jq -e --arg id "$oid" --arg p "$1" \
    '.Roots[] | select(.ID == $id) | .Shares[] | select(.Path == $p)' >/dev/null
}
rx_bytes() { ip -n "${NET_NS[down]}" -s -j link show eth0 | jq '.[0].stats64.rx.bytes'; }
start_down() { DB_SHAREDOWN_RETRY_SECONDS=3 db_start_in down headless; }

# The hub downloads too, in the busy-owner part: it has no kept connections.
DB_SHAREDOWN_RETRY_SECONDS=3 db_start_in hub headless
wait_until 20 connected hub || fail "the hub is not connected"
db_start_in owner headless
start_down
wait_until 40 connected owner || fail "the owner did not join"
wait_until 40 connected down || fail "the downloader did not join"
oid=$(field owner PcID)

# ---- the owner's shared tree
pub="$DB_WORK/pub"
varied_tree "$pub"
mkdir -p "$pub/res"
db_ctl owner share add "$pub" >/dev/null || fail "share add"
wait_until 20 lists_share "$pub" || fail "the downloader does not see the share: $(db_ctl down share tree)"

# ---- browse and search
db_ctl down share browse "$oid" "$pub" >"$DB_WORK/browse.json" || fail "share browse"
jq -e --arg p "$pub/many" '.Folders[] | select(.Path == $p)' "$DB_WORK/browse.json" >/dev/null ||
  fail "browse: no folder many: $(cat "$DB_WORK/browse.json")"
jq -e --arg p "$pub/big.bin" '.Files[] | select(.Path == $p and .Size == 104857600)' \
  "$DB_WORK/browse.json" >/dev/null || fail "browse: no big.bin with its size"
db_ctl down share search "$oid" "$pub" deep >"$DB_WORK/search.jsonl" || fail "share search"
grep -qF "\"$pub/d1/d2/d3/deep.txt\"" "$DB_WORK/search.jsonl" ||
  fail "search did not find deep.txt: $(cat "$DB_WORK/search.jsonl")"
db_ctl down share browse "$oid" "$DB_WORK" 2>/dev/null && fail "an unshared folder was listed"
db_ctl down share browse nobody "$pub" 2>/dev/null && fail "an unknown owner was accepted"
pass "browse lists the share's folders and files, search finds a deep file, an unshared folder is refused"

# ---- the whole tree
got="$DB_WORK/got/pub"
db_ctl down download add "$oid" "$pub" "$got" >/dev/null || fail "download add"
db_ctl down download wait "$oid" "$pub" --timeout 300 >"$DB_WORK/wait.log" ||
  fail "the download did not complete: $(tail -3 "$DB_WORK/wait.log"); $(item "$pub")"
[ "$(wc -l <"$DB_WORK/wait.log")" -ge 1 ] || fail "no progress lines"
# The last line: the average over the wait (the item's own speed is 0 by
# then), in the window language.
done_word=Completed
[ "$(db_ctl down status | jq -r .Language)" = zh ] && done_word=文件完成
tail -1 "$DB_WORK/wait.log" | grep -Eq "^100 %  [0-9.]+ [KMG]B/s average  [0-9]+ files  $done_word\$" ||
  fail "last progress line: $(tail -1 "$DB_WORK/wait.log")"
[ "$(sums "$pub")" = "$(sums "$got")" ] || fail "the tree differs at the downloader"
times_close "$pub" "$got" || fail "modification times differ by more than 5 s"
files=$(find "$pub" -type f | wc -l)
bytes=$(find "$pub" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
item "$pub" | jq -e --argjson n "$files" --argjson b "$bytes" \
  '.IsCompleted and .FileCount == $n and .FileSize == $b and .CompletedSize == $b and .Percentage == 100 and .StatusText == "文件完成"' \
  >/dev/null || fail "the item: $(item "$pub" | jq -c 'del(.Errors)')"
conns=$(item "$pub" | jq .LastRunConnections)
zips=$(item "$pub" | jq .LastRunArchives)
[ "$conns" -gt 1 ] || fail "only $conns connection carried the files"
[ "$zips" -ge 3 ] || fail "$zips archives carried the small files"
pass "a tree of $files files ($bytes bytes) arrives identical over $conns connections, small files in $zips archives"

# ---- a second run moves nothing; a changed file travels again
before=$(changes "$got")
opened=$(db_ctl down download list | jq .NewConnections)
db_ctl down download again "$oid" "$pub" >/dev/null || fail "download again"
db_ctl down download wait "$oid" "$pub" --timeout 120 >/dev/null || fail "the second run failed"
[ "$(changes "$got")" = "$before" ] || fail "an unchanged tree was written again"
[ "$(db_ctl down download list | jq .NewConnections)" = "$opened" ] ||
  fail "the second run opened new connections instead of reusing the kept ones"
echo "more" >>"$pub/a b/中文 名.txt"
db_ctl down download again "$oid" "$pub" >/dev/null
db_ctl down download wait "$oid" "$pub" --timeout 120 >/dev/null || fail "the third run failed"
[ "$(sums "$pub")" = "$(sums "$got")" ] || fail "the changed tree differs"
changed=$(diff <(echo "$before") <(changes "$got") | grep -c '^>')
[ "$changed" = 1 ] || fail "$changed files were written for one change"
pass "a second run reuses the kept connections and moves nothing; after a change only that file travels"

# ---- the status bars show the rate the data moves at, and 0 once it stops
mkdir -p "$pub/spd"
head -c 167772160 /dev/urandom >"$pub/spd/speed.bin"
arriving="$DB_WORK/got-speed.bin"
db_ctl down download limit 16 MB >/dev/null || fail "download limit"
db_ctl down download add "$oid" "$pub/spd/speed.bin" "$arriving" >/dev/null || fail "download add for the speed check"
under_way() { [ -f "$arriving" ] && [ "$(stat -c %s "$arriving")" -ge 50331648 ]; }
wait_until 60 under_way || fail "the speed check's file does not arrive: $(item "$pub/spd/speed.bin")"
speeds_match rx_bytes down DownloadSpeed owner UploadSpeed >"$DB_WORK/speed" ||
  fail "status-bar speeds while downloading: $(cat "$DB_WORK/speed")"
db_ctl down download limit off >/dev/null
wait_until 120 item_is "$pub/spd/speed.bin" IsCompleted true || fail "the speed check's download did not complete"
wait_until 4 speeds_zero down owner || fail "speeds after the download: $(db_ctl down view | jq -c '[.UploadSpeed, .DownloadSpeed]')"
pass "the status bars show the download's rate ($(tr '\n' ' ' <"$DB_WORK/speed")) and 0 once it ends"

# ---- a killed downloader resumes its large file
head -c 125829120 /dev/urandom >"$pub/res/large.bin"
partial="$DB_WORK/got/large.bin"
db_ctl down download limit 24 MB >/dev/null || fail "download limit"
db_ctl down download add "$oid" "$pub/res/large.bin" "$partial" >/dev/null || fail "download add of a file"
big_enough() { [ -f "$partial" ] && [ "$(stat -c %s "$partial")" -ge 73400320 ]; }
wait_until 60 big_enough || fail "the large file does not grow: $(item "$pub/res/large.bin")"
kill -KILL "${DB_PIDS[down]}"
wait_exit "${DB_PIDS[down]}" 5
unset 'DB_PIDS[down]'
have=$(stat -c %s "$partial")
rx0=$(rx_bytes)
start_down
wait_until 40 connected down || fail "the restarted downloader did not join"
db_ctl down download limit off >/dev/null
wait_until 120 item_is "$pub/res/large.bin" IsCompleted true ||
  fail "the resumed download did not complete: $(item "$pub/res/large.bin")"
crossed=$(($(rx_bytes) - rx0))
cmp -s "$pub/res/large.bin" "$partial" || fail "the resumed file differs"
[ "$crossed" -lt $((125829120 / 2)) ] ||
  fail "$crossed bytes crossed the link after the restart, with $have of 125829120 there already"
pass "a downloader killed in a large file resumes it ($crossed bytes after the restart, $have there already)"

# ---- the owner goes away, and the item completes when it is back
head -c 125829120 /dev/urandom >"$pub/res/large2.bin"
partial2="$DB_WORK/got/large2.bin"
db_ctl down download limit 24 MB >/dev/null
db_ctl down download add "$oid" "$pub/res/large2.bin" "$partial2" >/dev/null || fail "download add 2"
growing() { [ -f "$partial2" ] && [ "$(stat -c %s "$partial2")" -ge 20971520 ]; }
wait_until 60 growing || fail "the second large file does not grow"
db_ctl owner exit >/dev/null
wait_exit "${DB_PIDS[owner]}" 10 || fail "the owner did not exit"
unset 'DB_PIDS[owner]'
wait_until 30 item_is "$pub/res/large2.bin" IsDownloading false || fail "the run does not end without its owner"
# Marked lost; with the 3 s retry, a retry may already have found the owner
# offline (which clears the mark and leaves the item to the incomplete retry),
# so the lost connection's error row is what stays.
lost() {
  item_is "$pub/res/large2.bin" IsLostConn true ||
    item "$pub/res/large2.bin" | jq -e '.Errors | any(.Kind == "Lost Connect Error")' >/dev/null
}
lost || fail "the item is not marked lost: $(item "$pub/res/large2.bin")"
item_is "$pub/res/large2.bin" IsCompleted false || fail "a broken download shows completed"
db_ctl down download limit off >/dev/null
db_start_in owner headless
wait_until 120 item_is "$pub/res/large2.bin" IsCompleted true ||
  fail "the lost download did not complete when the owner returned: $(item "$pub/res/large2.bin")"
cmp -s "$pub/res/large2.bin" "$partial2" || fail "the file downloaded again differs"
pass "a download whose owner went away is marked lost and completes by itself when it returns"

# ---- after "download stop", the incomplete retry waits for "download start"
head -c 125829120 /dev/urandom >"$pub/res/large3.bin"
partial3="$DB_WORK/got/large3.bin"
db_ctl down download limit 24 MB >/dev/null
db_ctl down download add "$oid" "$pub/res/large3.bin" "$partial3" >/dev/null || fail "download add 3"
started3() { [ -f "$partial3" ] && [ "$(stat -c %s "$partial3")" -ge 20971520 ]; }
wait_until 60 started3 || fail "the third large file does not grow"
db_ctl down download stop >/dev/null || fail "download stop"
wait_until 20 item_is "$pub/res/large3.bin" IsDownloading false || fail "the download did not stop"
db_ctl down download list | jq -e '.Paused' >/dev/null || fail "downloads are not shown paused"
sleep 8  # more than two retry intervals
item_is "$pub/res/large3.bin" IsDownloading false && item_is "$pub/res/large3.bin" IsCompleted false ||
  fail "a retry started the item while downloads were paused: $(item "$pub/res/large3.bin")"
db_ctl down download limit off >/dev/null
db_ctl down download start >/dev/null || fail "download start"
wait_until 60 item_is "$pub/res/large3.bin" IsCompleted true ||
  fail "start did not complete the item: $(item "$pub/res/large3.bin")"
cmp -s "$pub/res/large3.bin" "$partial3" || fail "the file downloaded after the start differs"
pass "a stopped downloader starts nothing by itself until it is started"

# ---- an owner that cannot be reached connects back
# The owner answers no connection from the downloader to its port: its
# replies from that port have no route, so such a connection never opens.
oport=$(field owner LanPort)
dip=$(db_ctl owner status | jq -r --arg id "$(field down PcID)" '.Computers[] | select(.PcID == $id) | .Ip')
wait_until 30 connected owner || fail "the owner did not join again"
ip -n "${NET_NS[owner]}" rule add to "$dip" ipproto tcp sport "$oport" prohibit ||
  fail "connections to the owner could not be blocked"
echo "back" >"$pub/back.txt"
db_ctl down download add "$oid" "$pub/back.txt" "$DB_WORK/got/back.txt" --file >/dev/null ||
  fail "download add of the back-connection item"
wait_until 200 item_is "$pub/back.txt" IsCompleted true ||
  fail "the download through the back-connection did not complete: $(item "$pub/back.txt")"
[ "$(cat "$DB_WORK/got/back.txt")" = back ] || fail "the file downloaded through the back-connection differs"
pass "when the owner cannot be reached, it connects back and the download completes"

# ---- a local item copies from this computer's own local share
mine="$DB_WORK/mine"
mkdir -p "$mine/sub"
echo one >"$mine/one.txt"
head -c 300000 /dev/urandom >"$mine/sub/two.bin"
db_ctl down share add "$mine" --local >/dev/null || fail "share add --local"
db_ctl down download add "My Computer" "$mine" "$DB_WORK/gotlocal/mine" >/dev/null ||
  fail "download add of a local share"
db_ctl down download wait "My Computer" "$mine" --timeout 60 >/dev/null ||
  fail "the local download did not complete: $(db_ctl down download item "My Computer" "$mine")"
[ "$(sums "$mine")" = "$(sums "$DB_WORK/gotlocal/mine")" ] || fail "the local copy differs"
db_ctl down download add "My Computer" "$DB_WORK/got" "$DB_WORK/x" 2>/dev/null &&
  fail "a path this computer does not share was accepted"
pass "a local item copies this computer's own local share"

db_ctl down download clear >/dev/null || fail "download clear"
db_ctl down download list | jq -e '.Items | length == 0' >/dev/null ||
  fail "completed items stay after clear: $(db_ctl down download list | jq -c '[.Items[] | {SharePath, IsCompleted}]')"
pass "clear removes the completed items"

# ---- a busy owner: the item says so, and the busy retry completes it
# The hub has no kept connection to the owner, so it must open a new one.
oip=$(db_ctl hub status | jq -r --arg id "$oid" '.Computers[] | select(.PcID == $id) | .Ip')
echo "busy" >"$pub/busy.txt"
ip netns exec "${NET_NS[hub]}" "$DB_HOLD" "$oip" "$oport" ShareFile 50 15 >"$DB_WORK/hold.out" &
holder=$!
wait_until 30 eval '[ -s "$DB_WORK/hold.out" ]' || fail "the owner's workers were not taken"
hub_item() { db_ctl hub download item "$oid" "$pub/busy.txt"; }
db_ctl hub download add "$oid" "$pub/busy.txt" "$DB_WORK/hubgot/busy.txt" --file >/dev/null ||
  fail "download add on the hub"
wait_until 20 eval '[ "$(hub_item | jq -r .IsDesBusy)" = true ]' ||
  fail "a busy owner does not mark the item busy ($(cat "$DB_WORK/hold.out") held): $(hub_item)"
[ "$(hub_item | jq -r .StatusText)" = "Owner Busy" ] || fail "status text: $(hub_item | jq -r .StatusText)"
wait "$holder"
wait_until 60 eval '[ "$(hub_item | jq -r .IsCompleted)" = true ]' ||
  fail "the busy retry did not complete the item: $(hub_item)"
[ "$(cat "$DB_WORK/hubgot/busy.txt")" = busy ] || fail "the file downloaded after the busy answer differs"
pass "a busy owner marks the item busy, and the busy retry completes it"
