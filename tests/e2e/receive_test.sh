#!/usr/bin/env bash
# Receive folders as other computers see them: announced when added, gone
# when removed, offline while their computer is away, online again after.
DB_BIN=$1
DB_CTL=$2
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/netns.sh"
net_require
net_init
net_host sender 1
net_host receiver 2

# dest_field ID FIELD: a field of the sender's destination ID ("absent" when there is none).
dest_field() {
  db_ctl sender send roots | jq -r --arg id "$1" --arg f "$2" \
    '[.Roots[] | select(.ID == $id)] | if length == 0 then "absent" else .[0][$f] | tostring end'
}
dest_is() { [ "$(dest_field "$1" "$2")" = "$3" ]; }

# The sender starts first and stays master, so the receiver can come and go.
db_start_in sender headless
wait_until 20 connected sender || fail "the sender is not connected"
db_start_in receiver headless
wait_until 40 connected receiver || fail "the receiver did not join"
rid=$(field receiver PcID)

mkdir -p "$DB_WORK/r1" "$DB_WORK/r2"
db_ctl receiver receive-root add "$DB_WORK/r1" >/dev/null || fail "receive-root add"
db_ctl receiver receive-root add "$DB_WORK/r1" 2>/dev/null && fail "a folder was added twice"
db_ctl receiver receive-root add relative/path 2>/dev/null && fail "a relative folder was accepted"
d1="$rid:$DB_WORK/r1"
wait_until 10 dest_is "$d1" IsOnline true || fail "the sender does not list the folder: $(db_ctl sender send roots)"
dest_is "$d1" Kind Network || fail "not a network destination"
[ "$(dest_field "$d1" AvailableSpace)" -gt 0 ] || fail "no free space shown"
pass "an added receive folder is an online network destination with its free space"

db_ctl receiver receive-root remove "$DB_WORK/r1" >/dev/null || fail "receive-root remove"
wait_until 10 dest_is "$d1" ID absent || fail "the removed folder is still listed"
pass "a removed receive folder goes from the sender"

db_ctl receiver receive-root add "$DB_WORK/r1" >/dev/null || fail "receive-root add again"
db_ctl receiver receive-root add "$DB_WORK/r2" >/dev/null || fail "receive-root add r2"
d2="$rid:$DB_WORK/r2"
wait_until 10 dest_is "$d2" IsOnline true || fail "the second folder is not listed"
db_ctl receiver exit >/dev/null
wait_exit "${DB_PIDS[receiver]}" 5 || fail "the receiver did not exit"
unset 'DB_PIDS[receiver]'
wait_until 15 dest_is "$d2" IsOnline false || fail "the destination stays online without its computer"
dest_is "$d2" StatusText "离线" || fail "status text: $(dest_field "$d2" StatusText)"
pass "a destination goes offline with its computer"

db_start_in receiver headless
wait_until 40 dest_is "$d2" IsOnline true || fail "the destination did not come back online"
dest_is "$d1" IsOnline true || fail "the first folder did not come back online"
db_ctl receiver receive list | jq -e '.Roots | length == 2' >/dev/null || fail "the receiver lost its folders"
pass "the destination is online again when its computer returns"
