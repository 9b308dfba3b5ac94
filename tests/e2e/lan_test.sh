#!/usr/bin/env bash
# Computers on one LAN hear each other's announcements and register each
# other; one with another security ID stays apart; an older edition is reported.
DB_BIN=$1
DB_CTL=$2
DB_ANNOUNCE=$3
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/netns.sh"
net_require
net_init
net_host a 1
net_host b 2
net_host c 3

# c uses the security ID "S3cret" (the stored form of that ID).
mkdir -p "$DB_WORK/c/Dovecotebridge"
printf '[frmSetting]\nchkIsCloudID=1\nedtCloudIDNum=70c48bc3c0bee570\n' \
  >"$DB_WORK/c/Dovecotebridge/MyConfig.dat"

db_start_in a headless
db_start_in b headless
db_start_in c headless
for h in a b c; do wait_until 15 db_ctl $h status || fail "$h does not answer"; done
id_a=$(json_field "$(db_ctl a status)" PcID)
id_b=$(json_field "$(db_ctl b status)" PcID)
id_c=$(json_field "$(db_ctl c status)" PcID)
[ "$(json_field "$(db_ctl a status)" LanIp)" = "$NET_SUBNET.1" ] || fail "a's LAN address"

# Each run announces once; a computer that started later missed the others'
# first announcements, so each announces again, one after the other, while
# the others listen.
for h in a b c; do db_reannounce $h || fail "$h did not announce again"; done
wait_until 20 db_knows a "$id_b" || fail "a did not register b"
wait_until 20 db_knows b "$id_a" || fail "b did not register a"
pass "two computers register each other"

db_knows c "$id_c" || fail "c does not see itself"
# A marker sent from c's host after c's own announcement: once a and b have
# it, they have also had c's.
for target in "$NET_SUBNET.1" "$NET_SUBNET.2"; do
  ip netns exec "${NET_NS[c]}" "$DB_ANNOUNCE" "$target" 31 MARKER01 marker "$NET_SUBNET.3" 1 "" SearchPc
done
wait_until 10 db_knows a MARKER01 || fail "a did not get the marker"
wait_until 10 db_knows b MARKER01 || fail "b did not get the marker"
db_knows a "$id_c" && fail "a registered c, which has another security ID"
db_knows b "$id_c" && fail "b registered c, which has another security ID"
db_knows c "$id_a" && fail "c registered a"
pass "another security ID stays apart"

ip netns exec "${NET_NS[b]}" "$DB_ANNOUNCE" "$NET_SUBNET.1" 30 OLDPC001 old "$NET_SUBNET.9" 8585 "" StartLan ||
  fail "sending the old announcement"
wait_until 10 sh -c "XDG_DATA_HOME='$DB_WORK/a' '$DB_CTL' view | jq -e '.EditionNotice == \"UpgradeAllComputers\"'" ||
  fail "no version report for edition 30"
db_knows a OLDPC001 && fail "an old edition was registered"
pass "edition 30 is reported, not registered"

# Known computers survive a restart of a.
db_ctl a exit >/dev/null
wait_exit "${DB_PIDS[a]}" 10 || fail "a did not exit"
unset 'DB_PIDS[a]'
grep -q "<pi>$id_b</pi>" "$DB_WORK/a/Dovecotebridge/MyInfo.dat" || fail "b not stored by a"
db_start_in a headless
wait_until 15 db_ctl a status || fail "a does not answer after restart"
db_knows a "$id_b" || fail "a forgot b over a restart"
[ "$(db_ctl a status | jq -r --arg id "$id_b" '.Computers[] | select(.PcID == $id) | .Ip')" = "$NET_SUBNET.2" ] ||
  fail "b's socket not kept over a restart"
pass "known computers kept over a restart"

# The "LAN Socket Accept" row tells the truth on connected computers: the
# one that started last (a, again) and both after a network restart show no
# firewall error once they have joined one master.
row() { db_ctl "$1" network | jq -r --arg c "$2" '.MyComputer[] | select(.Caption == $c) | .Value'; }
one_master() { [ -n "$(field a ServerPcID)" ] && [ "$(field a ServerPcID)" = "$(field b ServerPcID)" ] && connected a && connected b; }
accept_row_true() {
  local h v
  for h in a b; do
    v=$(row "$h" "LAN Socket Accept")
    [ "$v" = Success ] || [ "$v" = "no connection from another LAN computer yet" ] || return 1
  done
}
wait_until 60 one_master || fail "a and b did not join one master"
wait_until 10 accept_row_true || fail "the accept rows: a $(row a "LAN Socket Accept"), b $(row b "LAN Socket Accept")"
db_ctl b restart-network >/dev/null || fail "restart-network"
sleep 1
wait_until 60 one_master || fail "a and b did not join one master after a restart"
wait_until 10 accept_row_true || fail "the accept rows after a restart: a $(row a "LAN Socket Accept"), b $(row b "LAN Socket Accept")"
pass "connected computers show no firewall error in the accept row"
