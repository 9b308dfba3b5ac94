#!/usr/bin/env bash
# Sending from one computer to another, end to end: a varied folder tree
# arrives identical, a second send moves only what changed, a killed sender
# resumes, a receiver that goes away or is busy is tried again, a receiver
# that cannot be reached connects back, removal waits for the receiver, and
# a local destination gets the same tree.
DB_BIN=$1
DB_CTL=$2
DB_HOLD=$3
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/../../scripts/text_files.sh"
net_require
net_init
net_host hub 1
net_host sender 2
net_host receiver 3

item() { db_ctl sender send item "$1" "$2"; }
item_is() { [ "$(item "$1" "$2" | jq -r ".$3")" = "$4" ]; }
dest_online() {
  db_ctl sender send roots | jq -e --arg id "$1" '.Roots[] | select(.ID == $id) | .IsOnline' >/dev/null
}
tx_bytes() { ip -n "${NET_NS[sender]}" -s -j link show eth0 | jq '.[0].stats64.tx.bytes'; }
start_sender() { DB_SEND_RETRY_SECONDS=3 db_start_in sender headless; }

# A third computer stays master, so the sender and the receiver can come and go.
db_start_in hub headless
wait_until 20 connected hub || fail "the hub is not connected"
start_sender
db_start_in receiver headless
wait_until 40 connected sender || fail "the sender did not join"
wait_until 40 connected receiver || fail "the receiver did not join"
rid=$(field receiver PcID)
mkdir -p "$DB_WORK/in"
db_ctl receiver receive-root add "$DB_WORK/in" >/dev/null || fail "receive-root add"
dest="$rid:$DB_WORK/in"
wait_until 15 dest_online "$dest" || fail "the sender does not see the receive folder"

# ---- a varied tree
src="$DB_WORK/src"
varied_tree "$src"

db_ctl sender send add "$dest" "$src" >/dev/null || fail "send add"
db_ctl sender send add "$dest" "$src" 2>/dev/null && fail "an item was added twice"
db_ctl sender send add "$dest" "$DB_WORK/missing" 2>/dev/null && fail "a missing source was accepted"
db_ctl sender send add "nobody:/x" "$src" 2>/dev/null && fail "an unknown destination was accepted"
db_ctl sender send wait "$dest" "$src" --timeout 300 >"$DB_WORK/wait.log" ||
  fail "the send did not complete: $(tail -3 "$DB_WORK/wait.log"); $(item "$dest" "$src")"
[ "$(wc -l <"$DB_WORK/wait.log")" -ge 1 ] || fail "no progress lines"
# The last line: the average over the wait (the item's own speed is 0 by
# then), in the window language.
done_word=Completed
[ "$(db_ctl sender status | jq -r .Language)" = zh ] && done_word=文件完成
tail -1 "$DB_WORK/wait.log" | grep -Eq "^100 %  [0-9.]+ [KMG]B/s average  [0-9]+ files  $done_word\$" ||
  fail "last progress line: $(tail -1 "$DB_WORK/wait.log")"
out="$DB_WORK/in/src"
[ "$(sums "$src")" = "$(sums "$out")" ] || fail "the tree differs at the destination"
[ -d "$out/empty dir" ] || fail "the empty folder is missing"
times_close "$src" "$out" || fail "modification times differ by more than 5 s"
files=$(find "$src" -type f | wc -l)
bytes=$(find "$src" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
db_ctl receiver receive list | jq -e --argjson n "$files" --argjson b "$bytes" \
  '.Roots[0].Items[0] | .IsCompleted and .FileCount == $n and .ItemSize == $b and .CompletedSpace == $b' \
  >/dev/null || fail "the receiver's item: $(db_ctl receiver receive list | jq -c '.Roots[0].Items[0]')"
item_is "$dest" "$src" Percentage 100 || fail "the sender's item: $(item "$dest" "$src")"
pass "a tree of $files files ($bytes bytes) arrives identical and completed on both sides"

# ---- a second send moves only what changed
before=$(changes "$out")
db_ctl sender send start "$dest" "$src" >/dev/null || fail "send start"
db_ctl sender send wait "$dest" "$src" --timeout 120 >/dev/null || fail "the second send failed"
[ "$(changes "$out")" = "$before" ] || fail "an unchanged tree was written again"
echo "more" >>"$src/a b/中文 名.txt"
rm "$src/d1/d2/d3/deep.txt"
db_ctl sender send start "$dest" "$src" >/dev/null
db_ctl sender send wait "$dest" "$src" --timeout 120 >/dev/null || fail "the third send failed"
[ ! -e "$out/d1/d2/d3/deep.txt" ] || fail "a file deleted at the source stays at the destination"
[ "$(sums "$src")" = "$(sums "$out")" ] || fail "the changed tree differs"
changed=$(diff <(echo "$before") <(changes "$out") | grep -c '^>')
[ "$changed" = 1 ] || fail "$changed files were written for one change"
pass "a second send moves nothing; after a change only that file travels and a deleted one goes"

# ---- a local destination
mkdir -p "$DB_WORK/local"
db_ctl sender send add "$DB_WORK/local" "$src" >/dev/null || fail "send add to a local folder"
db_ctl sender send wait "$DB_WORK/local" "$src" --timeout 120 >/dev/null || fail "the local send failed"
[ "$(sums "$src")" = "$(sums "$DB_WORK/local/src")" ] || fail "the local copy differs"
times_close "$src" "$DB_WORK/local/src" || fail "the local copy's times differ"
pass "a folder sent to a local folder arrives identical"

# ---- two items of one name, added together, each keep a save folder of their own
for side in a b; do
  mkdir -p "$DB_WORK/$side/Photos/sub"
  for i in 1 2 3; do echo "$side $i" >"$DB_WORK/$side/Photos/p$side$i.jpg"; done
  echo "$side deep" >"$DB_WORK/$side/Photos/sub/deep.txt"
done
same_name_check() {  # DEST SAVE_ROOT SAVEPATH_OF_A SAVEPATH_OF_B
  [ "$3" != "$4" ] || fail "both items save into $3"
  [ "$(sums "$DB_WORK/a/Photos")" = "$(sums "$3")" ] || fail "$3 is not a copy of a/Photos"
  [ "$(sums "$DB_WORK/b/Photos")" = "$(sums "$4")" ] || fail "$4 is not a copy of b/Photos"
  local before
  before=$(changes "$2")
  for side in a b; do
    db_ctl sender send start "$1" "$DB_WORK/$side/Photos" >/dev/null
    db_ctl sender send wait "$1" "$DB_WORK/$side/Photos" --timeout 60 >/dev/null ||
      fail "the second send of $side/Photos failed"
  done
  [ "$(changes "$2")" = "$before" ] || fail "a second send moved or deleted files in $2"
}
mkdir -p "$DB_WORK/backup"
db_ctl sender send add "$DB_WORK/backup" "$DB_WORK/a/Photos" "$DB_WORK/b/Photos" >/dev/null ||
  fail "send add of two Photos to a local folder"
for side in a b; do
  db_ctl sender send wait "$DB_WORK/backup" "$DB_WORK/$side/Photos" --timeout 60 >/dev/null ||
    fail "the local send of $side/Photos failed: $(item "$DB_WORK/backup" "$DB_WORK/$side/Photos")"
done
same_name_check "$DB_WORK/backup" "$DB_WORK/backup" \
  "$(item "$DB_WORK/backup" "$DB_WORK/a/Photos" | jq -r .SavePath)" \
  "$(item "$DB_WORK/backup" "$DB_WORK/b/Photos" | jq -r .SavePath)"
db_ctl sender send add "$dest" "$DB_WORK/a/Photos" "$DB_WORK/b/Photos" >/dev/null ||
  fail "send add of two Photos to another computer"
for side in a b; do
  db_ctl sender send wait "$dest" "$DB_WORK/$side/Photos" --timeout 60 >/dev/null ||
    fail "the send of $side/Photos failed: $(item "$dest" "$DB_WORK/$side/Photos")"
done
save_of() {
  db_ctl receiver receive list |
    jq -r --arg s "$1" '.Roots[0].Items[] | select(.SourcePath == $s) | .SavePath'
}
same_name_check "$dest" "$DB_WORK/in" "$(save_of "$DB_WORK/a/Photos")" "$(save_of "$DB_WORK/b/Photos")"
pass "two items named Photos keep their own save folders, locally and on another computer"

# ---- a receive folder whose disk fills in the middle of a file
# The receiver has a mount namespace of its own: the small disk is mounted,
# filled and read there. -r keeps the receiver's root too: where this
# machine's root is a chroot, the mount would otherwise land outside it.
rx() { nsenter -t "${DB_PIDS[receiver]}" -m -r "$@"; }
small="$DB_WORK/small"
mkdir -p "$small"
rx mount -t tmpfs -o size=24m tmpfs "$small" || fail "a small file system could not be mounted"
db_ctl receiver receive-root add "$small" >/dev/null || fail "receive-root add of the small folder"
small_dest="$rid:$small"
wait_until 15 dest_online "$small_dest" || fail "the sender does not see the small folder"
mkdir -p "$DB_WORK/full"
head -c 16777216 /dev/urandom >"$DB_WORK/full/f16.bin"
db_ctl sender send limit 1 MB >/dev/null
db_ctl sender send add "$small_dest" "$DB_WORK/full" >/dev/null || fail "send add to the small folder"
growing="$small/full/f16.bin"
grown() { [ "$(rx stat -c %s "$growing" 2>/dev/null || echo 0)" -ge 2097152 ]; }
wait_until 60 grown || fail "the file does not grow on the small disk: $(item "$small_dest" "$DB_WORK/full")"
rx sh -c "head -c 20971520 /dev/zero >'$small/filler'" 2>/dev/null  # the disk is full now
db_ctl sender send limit off >/dev/null
reason() { item "$small_dest" "$DB_WORK/full" | jq -r '[.Errors[].Reason] | join(";")'; }
wait_until 60 eval '[ -n "$(reason)" ]' || fail "no reason shown: $(item "$small_dest" "$DB_WORK/full")"
why=$(reason)
item_is "$small_dest" "$DB_WORK/full" IsCompleted false || fail "a file cut by a full disk shows completed"
[ "$(item "$small_dest" "$DB_WORK/full" | jq .Percentage)" -lt 100 ] || fail "100 % with the file cut"
db_ctl receiver receive list | jq -e --arg r "$small" \
  '.Roots[] | select(.Path == $r) | .Items[0] | (.IsCompleted | not) and .Error != ""' >/dev/null ||
  fail "the receiver shows no failure: $(db_ctl receiver receive list | jq -c --arg r "$small" '.Roots[] | select(.Path == $r)')"
rx rm -f "$small/filler"
db_ctl sender send start "$small_dest" "$DB_WORK/full" >/dev/null
db_ctl sender send wait "$small_dest" "$DB_WORK/full" --timeout 120 >/dev/null ||
  fail "the send did not complete once space was freed: $(item "$small_dest" "$DB_WORK/full")"
[ "$(rx sh -c "sha256sum '$growing'" | cut -c1-64)" = "$(sha256sum "$DB_WORK/full/f16.bin" | cut -c1-64)" ] ||
  fail "the file differs after space was freed"
db_ctl receiver receive-root remove "$small" >/dev/null
rx umount "$small"
pass "a disk that fills in a file: no side says complete, both say why ($why), and it completes once space is freed"

# ---- the status bars show the rate the data moves at, and 0 once it stops
spd="$DB_WORK/spd"
mkdir -p "$spd"
head -c 167772160 /dev/urandom >"$spd/speed.bin"
db_ctl sender send limit 16 MB >/dev/null || fail "send limit"
db_ctl sender send add "$dest" "$spd" >/dev/null || fail "send add for the speed check"
arriving="$DB_WORK/in/spd/speed.bin"
under_way() { [ -f "$arriving" ] && [ "$(stat -c %s "$arriving")" -ge 50331648 ]; }
wait_until 60 under_way || fail "the speed check's file does not arrive: $(item "$dest" "$spd")"
speeds_match tx_bytes sender UploadSpeed receiver DownloadSpeed >"$DB_WORK/speed" ||
  fail "status-bar speeds while sending: $(cat "$DB_WORK/speed")"
db_ctl sender send limit off >/dev/null
wait_until 120 item_is "$dest" "$spd" IsCompleted true || fail "the speed check's send did not complete"
wait_until 4 speeds_zero sender receiver ||
  fail "speeds after the send: $(db_ctl sender view | jq -c '[.UploadSpeed, .DownloadSpeed]') $(db_ctl receiver view | jq -c '[.UploadSpeed, .DownloadSpeed]')"
pass "the status bars show the send's rate ($(tr '\n' ' ' <"$DB_WORK/speed")) and 0 once it ends"

# ---- a killed sender resumes its large file
res="$DB_WORK/res"
mkdir -p "$res"
head -c 125829120 /dev/urandom >"$res/large.bin"
db_ctl sender send limit 24 MB >/dev/null || fail "send limit"
db_ctl sender send add "$dest" "$res" >/dev/null || fail "send add of the large file's folder"
partial="$DB_WORK/in/res/large.bin"
big_enough() { [ -f "$partial" ] && [ "$(stat -c %s "$partial")" -ge 94371840 ]; }
wait_until 60 big_enough || fail "the large file does not grow: $(item "$dest" "$res")"
kill -KILL "${DB_PIDS[sender]}"
wait_exit "${DB_PIDS[sender]}" 5
unset 'DB_PIDS[sender]'
have=$(stat -c %s "$partial")
tx0=$(tx_bytes)
start_sender
wait_until 40 connected sender || fail "the restarted sender did not join"
db_ctl sender send limit off >/dev/null
wait_until 120 item_is "$dest" "$res" IsCompleted true || fail "the resumed send did not complete: $(item "$dest" "$res")"
crossed=$(($(tx_bytes) - tx0))
cmp -s "$res/large.bin" "$partial" || fail "the resumed file differs"
[ "$crossed" -lt $((125829120 / 2)) ] ||
  fail "$crossed bytes crossed the link after the restart, with $have of 125829120 there already"
pass "a sender killed in a large file resumes it ($crossed bytes after the restart, $have there already)"

# ---- the receiver goes away during a send, and the item completes when it is back
head -c 125829120 /dev/urandom >"$res/large2.bin"
db_ctl sender send limit 24 MB >/dev/null
db_ctl sender send start "$dest" "$res" >/dev/null
partial2="$DB_WORK/in/res/large2.bin"
growing() { [ -f "$partial2" ] && [ "$(stat -c %s "$partial2")" -ge 20971520 ]; }
wait_until 60 growing || fail "the second large file does not grow"
db_ctl receiver exit >/dev/null
wait_exit "${DB_PIDS[receiver]}" 10 || fail "the receiver did not exit"
unset 'DB_PIDS[receiver]'
wait_until 30 item_is "$dest" "$res" IsSending false || fail "the send does not end without its receiver"
item_is "$dest" "$res" IsLostConn true || fail "the item is not marked lost: $(item "$dest" "$res")"
item_is "$dest" "$res" IsCompleted false || fail "a broken send shows completed"
db_ctl sender send limit off >/dev/null
db_start_in receiver headless
wait_until 120 item_is "$dest" "$res" IsCompleted true || fail "the lost send did not complete when the receiver returned: $(item "$dest" "$res")"
cmp -s "$res/large2.bin" "$partial2" || fail "the file sent again differs"
pass "a send whose receiver went away is marked lost and completes by itself when it returns"

# ---- after "send stop", the incomplete retry waits for "send resume"
head -c 125829120 /dev/urandom >"$res/large3.bin"
db_ctl sender send limit 24 MB >/dev/null
db_ctl sender send start "$dest" "$res" >/dev/null
partial3="$DB_WORK/in/res/large3.bin"
started3() { [ -f "$partial3" ] && [ "$(stat -c %s "$partial3")" -ge 20971520 ]; }
wait_until 60 started3 || fail "the third large file does not grow"
db_ctl sender send stop >/dev/null || fail "send stop"
wait_until 20 item_is "$dest" "$res" IsSending false || fail "the send did not stop"
item_is "$dest" "$res" IsCompleted false || fail "a stopped send shows completed"
db_ctl sender send list | jq -e '.IsPaused' >/dev/null || fail "sending is not shown paused"
sleep 8  # more than two retry intervals
item_is "$dest" "$res" IsSending false && item_is "$dest" "$res" IsCompleted false ||
  fail "a retry started the item while sending was paused: $(item "$dest" "$res")"
db_ctl sender send limit off >/dev/null
db_ctl sender send resume >/dev/null || fail "send resume"
wait_until 60 item_is "$dest" "$res" IsCompleted true || fail "resume did not complete the item: $(item "$dest" "$res")"
cmp -s "$res/large3.bin" "$partial3" || fail "the file sent after the resume differs"
pass "a stopped sender starts nothing by itself until it is resumed"

# ---- small files cut mid-archive: by "send stop", by a killed sender and by
# a sender that exits. Archives are unpacked while they arrive, so the cut
# falls in the middle of one; only whole files may stay, and the item
# completes afterwards. The files are text that compresses about 3:1, so
# archives after the first may go compressed (inflated and unpacked on the
# way) or stored, as the connection's choice finds: a cut may hit either.
many="$DB_WORK/many"
many_out="$DB_WORK/in/many"
text_files "$many" 6000 4096
arrived() { [ "$(find "$many_out" -type f 2>/dev/null | wc -l)" -ge "$1" ]; }
only_whole_files() {  # every file at the destination equals its source
  local f
  while IFS= read -r -d '' f; do
    cmp -s "$many/${f#"$many_out"/}" "$f" || return 1
  done < <(find "$many_out" -type f -print0)
}
for cut in stop kill exit; do
  db_ctl sender send limit 4 MB >/dev/null
  if [ "$cut" = stop ]; then
    db_ctl sender send add "$dest" "$many" >/dev/null || fail "send add of the small files"
  else
    rm -rf "$many_out"
    db_ctl sender send start "$dest" "$many" >/dev/null || fail "$cut: send start of the small files"
  fi
  wait_until 60 arrived 1300 || fail "$cut: the small files do not arrive: $(item "$dest" "$many")"
  case $cut in
    stop)
      db_ctl sender send stop >/dev/null || fail "send stop mid-archive"
      wait_until 20 item_is "$dest" "$many" IsSending false || fail "the send did not stop mid-archive"
      ;;
    kill) kill -KILL "${DB_PIDS[sender]}" ;;
    exit) db_ctl sender exit >/dev/null || fail "ctl exit mid-archive" ;;
  esac
  if [ "$cut" != stop ]; then
    rc=0
    wait_exit "${DB_PIDS[sender]}" 10 || rc=$?
    [ $rc -ne 124 ] || fail "$cut: the sender did not end"
    [ "$cut" = kill ] || [ $rc -eq 0 ] || fail "the sender exited mid-archive with code $rc"
    unset 'DB_PIDS[sender]'
  fi
  wait_until 15 only_whole_files || fail "$cut: a file at the destination is not whole"
  arrived 6000 && fail "$cut: the cut came too late to fall inside an archive"
  if [ "$cut" = stop ]; then
    item_is "$dest" "$many" IsCompleted false || fail "a send stopped mid-archive shows completed"
    db_ctl sender send limit off >/dev/null
    db_ctl sender send resume >/dev/null || fail "send resume after the cut"
  else
    start_sender
    wait_until 40 connected sender || fail "$cut: the restarted sender did not join"
    db_ctl sender send limit off >/dev/null
  fi
  wait_until 90 item_is "$dest" "$many" IsCompleted true ||
    fail "$cut: the item cut mid-archive did not complete: $(item "$dest" "$many")"
  [ "$(sums "$many")" = "$(sums "$many_out")" ] ||
    fail "$cut: the small files differ after the cut and the resume:" \
      "$(diff <(sums "$many") <(sums "$many_out") | grep -c '^<') missing or different, such as" \
      "$(diff <(sums "$many") <(sums "$many_out") | grep '^[<>]' | head -4 | tr '\n' ' ')"
done
pass "small files cut mid-archive by a stop, a kill and an exit leave only whole files, and each time the item completes"

# ---- removal while the receiver is away
rm_src="$DB_WORK/rm"
mkdir -p "$rm_src"
head -c 62914560 /dev/urandom >"$rm_src/part.bin"
db_ctl sender send limit 8 MB >/dev/null  # slow enough to be away before it ends
db_ctl sender send add "$dest" "$rm_src" >/dev/null || fail "send add of the item to remove"
rm_partial="$DB_WORK/in/rm/part.bin"
rm_started() { [ -f "$rm_partial" ] && [ "$(stat -c %s "$rm_partial")" -ge 5242880 ]; }
wait_until 60 rm_started || fail "the item to remove does not start"
db_ctl receiver exit >/dev/null
wait_exit "${DB_PIDS[receiver]}" 10 || fail "the receiver did not exit"
unset 'DB_PIDS[receiver]'
wait_until 15 eval '! dest_online "$dest"' || fail "the destination stays online"
wait_until 30 item_is "$dest" "$rm_src" IsSending false || fail "the send does not end"
db_ctl sender send limit off >/dev/null
db_ctl sender send remove "$dest" "$rm_src" >/dev/null || fail "send remove"
db_ctl sender send list | jq -e --arg s "$rm_src" '[.Items[] | select(.SourcePath == $s)] | length == 0' >/dev/null ||
  fail "a removed item is still shown"
item_is "$dest" "$rm_src" IsRemoveToReceive true || fail "the removal was not kept for the receiver: $(item "$dest" "$rm_src")"
db_start_in receiver headless
wait_until 60 eval '! item "$dest" "$rm_src" >/dev/null 2>&1' ||
  fail "the item was not removed after the receiver answered: $(item "$dest" "$rm_src");" \
    "sender sees: $(db_ctl sender status | jq -c '[.Computers[] | {PcID, IsOnline}]');" \
    "receiver has: $(db_ctl receiver receive list | jq -c '[.Roots[].Items[] | {SourcePath, IsCancel}]')"
db_ctl receiver receive list | jq -e --arg s "$rm_src" '.Roots[0].Items[] | select(.SourcePath == $s) | .IsCancel' >/dev/null ||
  fail "the receiver did not mark its item cancelled: $(db_ctl receiver receive list)"
pass "an item removed while its receiver is away is hidden, and goes once the receiver answers"

# ---- a busy receiver is asked again
rport=$(field receiver LanPort)
rip=$(db_ctl sender status | jq -r --arg id "$rid" '.Computers[] | select(.PcID == $id) | .Ip')
wait_until 30 connected receiver || fail "the receiver did not join again"
wait_until 15 dest_online "$dest" || fail "the destination is not online again"
mkdir -p "$DB_WORK/busy"
echo "busy" >"$DB_WORK/busy/busy.txt"
ip netns exec "${NET_NS[sender]}" "$DB_HOLD" "$rip" "$rport" ReceiveFile 30 15 >"$DB_WORK/hold.out" &
holder=$!
wait_until 20 eval '[ "$(head -1 "$DB_WORK/hold.out" 2>/dev/null)" = 30 ]' || fail "the receiver's workers were not taken: $(cat "$DB_WORK/hold.out")"
db_ctl sender send add "$dest" "$DB_WORK/busy" >/dev/null || fail "send add of the busy item"
wait_until 20 item_is "$dest" "$DB_WORK/busy" IsDesBusy true || fail "a busy receiver does not mark the item busy: $(item "$dest" "$DB_WORK/busy")"
item_is "$dest" "$DB_WORK/busy" StatusText "Destination Busy" || fail "status text: $(item "$dest" "$DB_WORK/busy" | jq -r .StatusText)"
wait "$holder"
wait_until 60 item_is "$dest" "$DB_WORK/busy" IsCompleted true || fail "the busy retry did not complete the item: $(item "$dest" "$DB_WORK/busy")"
[ "$(cat "$DB_WORK/in/busy/busy.txt")" = busy ] || fail "the file sent after the busy answer is missing"
pass "a busy receiver marks the item busy, and the busy retry completes it"

# ---- a receiver that cannot be reached connects back
# The receiver answers no connection from the sender to its port: its replies
# from that port to the sender have no route, so such a connection never
# opens (the hub still reaches it, and it can still connect to the sender).
sip=$(db_ctl receiver status | jq -r --arg id "$(field sender PcID)" '.Computers[] | select(.PcID == $id) | .Ip')
ip -n "${NET_NS[receiver]}" rule add to "$sip" ipproto tcp sport "$rport" prohibit ||
  fail "connections to the receiver could not be blocked"
mkdir -p "$DB_WORK/back"
echo "back" >"$DB_WORK/back/back.txt"
db_ctl sender send add "$dest" "$DB_WORK/back" >/dev/null || fail "send add of the back-connection item"
wait_until 120 item_is "$dest" "$DB_WORK/back" IsCompleted true ||
  fail "the send through the back-connection did not complete: $(item "$dest" "$DB_WORK/back")"
[ "$(cat "$DB_WORK/in/back/back.txt")" = back ] || fail "the file sent through the back-connection differs"
pass "when the receiver cannot be reached, it connects back and the send completes"

# ---- a receiver that stops answering does not hold up the sender's exit
# A stopped process still completes connections but answers nothing. A
# freshly started sender has no kept connection, so its job waits in the
# opening exchange of a new one.
db_ctl sender exit >/dev/null || fail "ctl exit before the frozen test"
wait_exit "${DB_PIDS[sender]}" 5 || fail "the sender did not exit"
unset 'DB_PIDS[sender]'
start_sender
wait_until 40 connected sender || fail "the restarted sender did not join"
wait_until 15 dest_online "$dest" || fail "the destination is not online for the restarted sender"
kill -STOP "${DB_PIDS[receiver]}"
db_ctl sender send start "$dest" "$src" >/dev/null || fail "send start towards the frozen receiver"
sleep 2  # the job now waits in the opening exchange
started=$(date +%s%N)
db_ctl sender exit >/dev/null || fail "ctl exit with a frozen receiver"
wait_exit "${DB_PIDS[sender]}" 5
rc=$?
took=$((($(date +%s%N) - started) / 1000000))
unset 'DB_PIDS[sender]'
kill -CONT "${DB_PIDS[receiver]}"
[ $rc -eq 0 ] || fail "exit with a frozen receiver: exit code $rc after $took ms"
[ "$took" -lt 2000 ] || fail "exit with a frozen receiver took $took ms"
pass "with a receiver that stopped answering, the sender exits in $took ms with code 0"
