#!/usr/bin/env bash
# What one computer keeps between runs: its ID and name, settings changed
# through the control client, and a state file that could not be read.
DB_BIN=$1
DB_CTL=$2
source "$(dirname "$0")/lib.sh"

start_and_wait() {
  db_start "$1" headless
  wait_until 10 db_ctl "$1" status || fail "instance $1 does not answer"
}
stop() {
  db_ctl "$1" exit || fail "exit"
  wait_exit "${DB_PIDS[$1]}" 5 || fail "exit code"
  unset "DB_PIDS[$1]"
}

start_and_wait a
id=$(json_field "$(db_ctl a status)" PcID)
[[ "$id" =~ ^[0-9A-Z]{8}$ ]] || fail "PcID: $id"
db_ctl a set-name "Desk One" >/dev/null || fail "set-name"
db_ctl a set-name "" 2>"$DB_WORK/err" && fail "an empty name was accepted"
grep -q "Please input Computer Name" "$DB_WORK/err" || fail "empty name message"
# A group would never list these names: refused where they are set, with the reason.
for bad in "a<b" "$(printf 'n%.0s' $(seq 257))"; do
  db_ctl a set-name "$bad" 2>"$DB_WORK/err" && fail "an unlistable name was accepted: $bad"
  grep -q 'no "<" (a group would not list this computer)' "$DB_WORK/err" || fail "name message: $(cat "$DB_WORK/err")"
done
db_ctl a set-security on "S3cret" >/dev/null || fail "set-security on"
stop a
grep -q "<pn>Desk One</pn>" "$DB_WORK/a/Dovecotebridge/MyInfo.dat" || fail "name not saved at exit"
grep -q "^chkIsCloudID=1" "$DB_WORK/a/Dovecotebridge/MyConfig.dat" || fail "security not stored"
grep -q "S3cret" "$DB_WORK/a/Dovecotebridge/MyConfig.dat" && fail "security ID stored in clear"
pass "settings stored"

start_and_wait a
status=$(db_ctl a status)
[ "$(json_field "$status" PcID)" = "$id" ] || fail "PcID changed over a restart: $status"
[ "$(json_field "$status" PcName)" = "Desk One" ] || fail "name lost over a restart: $status"
db_ctl a set-security off >/dev/null || fail "set-security off"
stop a
grep -q "^chkIsCloudID=0" "$DB_WORK/a/Dovecotebridge/MyConfig.dat" || fail "security off not stored"
grep -q "^edtCloudIDNum=." "$DB_WORK/a/Dovecotebridge/MyConfig.dat" && fail "security off kept the old ID"
pass "identity kept over a restart"

printf '<mw><mpi><pi>broken' >"$DB_WORK/a/Dovecotebridge/MyInfo.dat"
start_and_wait a
stop a
ls "$DB_WORK/a/Dovecotebridge/" | grep -q '^MyInfo.dat.bad-' || fail "unreadable file not kept aside"
grep -q "<mw>" "$DB_WORK/a/Dovecotebridge/MyInfo.dat" || fail "no new state saved"
grep -q "<pi>$id</pi>" "$DB_WORK/a/Dovecotebridge/MyInfo.dat" || fail "identity not stored anew"
pass "unreadable state file kept aside; the program starts and saves"

# A computer ID that cannot be read: the file is kept aside and the change of
# identity is said in the log, never silent.
sed -i 's/^ComputerID=.*/ComputerID=00112233445566778899AABBCCDDEEFF/' "$DB_WORK/a/Dovecotebridge/MyConfig.dat"
start_and_wait a
new=$(json_field "$(db_ctl a status)" PcID)
stop a
[[ "$new" =~ ^[0-9A-Z]{8}$ ]] || fail "the new PcID is not an ID: $new"
ls "$DB_WORK/a/Dovecotebridge/" | grep -q '^MyConfig.dat.bad-' || fail "unreadable settings not kept aside"
grep -q "new ID ([0-9A-Z]*) because the computer ID in MyConfig.dat cannot be read. The damaged file was kept as" "$DB_WORK/a.log" || fail "the change of identity is not logged"
pass "an unreadable computer ID is kept aside and the new one logged"

# What the user did survives a kill two seconds later: the state is saved
# soon after a change, not only by the ten-minute timer or at exit.
mkdir -p "$DB_WORK/kill/recv" "$DB_WORK/kill/shared" "$DB_WORK/kill/src" "$DB_WORK/kill/backup"
echo data >"$DB_WORK/kill/src/f.txt"
start_and_wait a
db_ctl a receive-root add "$DB_WORK/kill/recv" >/dev/null || fail "receive-root add"
db_ctl a share add "$DB_WORK/kill/shared" >/dev/null || fail "share add"
db_ctl a send add "$DB_WORK/kill/backup" "$DB_WORK/kill/src" >/dev/null || fail "send add"
db_ctl a send schedule "$DB_WORK/kill/backup" "$DB_WORK/kill/src" 1 30 2>/dev/null &&
  fail "a schedule for a local item, which never runs, was accepted"
sleep 2
kill -KILL "${DB_PIDS[a]}"
wait "${DB_PIDS[a]}" 2>/dev/null
unset 'DB_PIDS[a]'
start_and_wait a
db_ctl a receive list | jq -e --arg p "$DB_WORK/kill/recv" '.Roots | map(.Path) | index($p) != null' >/dev/null ||
  fail "receive folder lost by a kill: $(db_ctl a receive list)"
db_ctl a share list | grep -qF "$DB_WORK/kill/shared" || fail "share lost by a kill: $(db_ctl a share list)"
db_ctl a send item "$DB_WORK/kill/backup" "$DB_WORK/kill/src" >/dev/null ||
  fail "send item lost by a kill: $(db_ctl a send list)"
stop a
pass "changes survive a kill two seconds later"
