#!/usr/bin/env bash
# Direct connection across two LANs: two subnets joined by a router
# namespace that forwards between them (no broadcast crosses it). A
# computer of one LAN connects by address and port to a client of the other
# LAN's master, which hands it on ("ap_"): it joins that master and knows
# both computers there. A security ID mismatch ends in "SecurityError" and
# its notice; an address where nothing listens ends in "NotConn", the
# countdown, and a new attempt when the countdown ends.
DB_BIN=$1
DB_CTL=$2
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/netns.sh"
net_require
net_init

# Two LANs; the router joins them.
net_lan one "10.213.$((0x${NET_ID} % 250 + 1))"
net_lan two "10.214.$((0x${NET_ID} % 250 + 1))"
net_host_in one a 1
net_host_in two b1 1
net_host_in two b2 2
net_router one two

start() { DB_CONNPC_RETRY_SECONDS=4 db_start_in "$1" headless; }
network() { db_ctl "$1" network | jq -r ".$2"; }
start b1
start b2
start a
for h in a b1 b2; do wait_until 40 connected "$h" || fail "$h did not connect"; done
master=$(field b1 ServerPcID)
[ "$(field b2 ServerPcID)" = "$master" ] || fail "the second LAN has two masters"
if [ "$(field b1 PcID)" = "$master" ]; then client=b2; else client=b1; fi
cip=$(field "$client" LanIp)
cport=$(field "$client" LanPort)
db_knows a "$master" && fail "a computer was found across the router without a direct connection"
pass "two LANs, each with its own master; nothing crosses the router by itself"

db_ctl a set-mode connect "" 8585 2>"$DB_WORK/err" && fail "an empty address was accepted"
grep -q "Please input Domain or Ip" "$DB_WORK/err" || fail "empty address message"
db_ctl a set-mode connect "$cip" 70000 2>"$DB_WORK/err" && fail "a bad port was accepted"
grep -q "Port number is incorrect" "$DB_WORK/err" || fail "bad port message"
db_ctl a set-mode connect "$cip" "$cport" >/dev/null || fail "set-mode connect"
joined() { [ "$(field a ServerPcID)" = "$master" ] && connected a; }
wait_until 60 joined || fail "a did not join the other LAN's master: $(db_ctl a status | jq -c '{ServerPcID, Connection}'); $(db_ctl a network)"
for h in b1 b2; do
  id=$(field "$h" PcID)
  wait_until 20 db_knows a "$id" || fail "a does not know $h"
done
[ "$(network a Mode)" = ConnPc ] && [ "$(network a Target)" = "$cip:$cport" ] || fail "network: $(db_ctl a network)"
row() { db_ctl "$1" network | jq -r --arg c "$2" '.MyComputer[] | select(.Caption == $c) | .Value'; }
[ "$(row a "Network Connections")" = "Connect to pc: $cip:$cport" ] && [ "$(row a "Broadcast Port ( UDP )")" = N/A ] ||
  fail "a's status rows: $(db_ctl a network | jq -c .MyComputer)"
# On the LAN, one of the two was pinged by the other over its LAN socket.
[ "$(row b2 "Broadcast Revceive")" = Success ] && [ "$(row b2 "Network Connections")" = LAN ] ||
  fail "b2's status rows: $(db_ctl b2 network | jq -c .MyComputer)"
lan_accepted() { [ "$(row b1 "LAN Socket Accept")" = Success ] || [ "$(row b2 "LAN Socket Accept")" = Success ]; }
wait_until 10 lan_accepted || fail "neither LAN computer shows an accepted LAN socket: $(db_ctl b1 network | jq -c .MyComputer)"
# The network status: the master's row reached and marked, the button and
# the menu on the direct connection.
mrow() { db_ctl a network | jq -c --arg id "$master" '.Connections[] | select(.PcID == $id) | {Reachable, Status}'; }
wait_until 10 eval '[ "$(mrow)" = "{\"Reachable\":\"是\",\"Status\":\"服务器\"}" ]' ||
  fail "a's connections tree: $(db_ctl a network | jq -c .Connections)"
[ "$(db_ctl a network | jq -r .NetworkButton.Caption)" = "连接方式：Computer ( $cip )" ] ||
  fail "network button: $(db_ctl a network | jq -c .NetworkButton)"
[ "$(db_ctl a network | jq -r '[.NetworkMenu[] | select(.Checked) | .Caption] | join(",")')" = "$cip:$cport" ] ||
  fail "network menu: $(db_ctl a network | jq -c .NetworkMenu)"
pass "a computer that connects to a client of another LAN's master is handed on to that master"

# Straight to the master: the connection itself becomes the client connection.
if [ "$client" = b1 ]; then mhost=b2; else mhost=b1; fi
joins() { grep -c "joined master $master" "$DB_WORK/a.log"; }
before=$(joins)
db_ctl a set-mode connect "$(field "$mhost" LanIp)" "$(field "$mhost" LanPort)" >/dev/null ||
  fail "set-mode connect to the master"
wait_until 60 eval '[ "$(joins)" -gt "$before" ]' && wait_until 10 joined ||
  fail "a did not join the master it connected to: $(db_ctl a network)"
pass "a computer that connects to another LAN's master becomes its client"

# Another security ID on the connecting side: refused, with its notice.
out=$(db_ctl a set-security on "Other1D" 2>&1) || fail "set-security on: $out"
db_ctl a restart-network >/dev/null
wait_until 30 eval '[ "$(network a RunNetworkStatus)" = SecurityError ]' ||
  fail "no SecurityError: $(db_ctl a network)"
# Changing the ID restarts the network as well, so a second attempt may hide
# the notice for a moment before it fails again.
security_notice() {
  network a Notice | grep -qF "Your Security ID Number and $(network a Target) Security ID Number are not matched" &&
    [ "$(db_ctl a network | jq -c .NoticeButtons)" = '["再次输入安全ID"]' ]
}
wait_until 10 security_notice || fail "security notice and its button: $(db_ctl a network)"
db_ctl a set-security off >/dev/null || fail "set-security off"
pass "a security ID mismatch gives SecurityError and its notice"

# Nothing listens there: NotConn, the countdown, and a new attempt after it.
db_ctl a set-mode connect "$cip" 9 >/dev/null || fail "set-mode connect to a closed port"
wait_until 30 eval '[ "$(network a RunNetworkStatus)" = NotConn ]' || fail "no NotConn: $(db_ctl a network)"
# A new attempt after the 4 s countdown hides the notice until it fails again.
notice_shown() {
  db_ctl a network | jq -e --arg t "Remote computer \"$cip:9\" cannot connect. It will connect again after" \
    '(.Notice | startswith($t)) and .NoticeButtons == ["立即连接","再次输入"]' >/dev/null
}
wait_until 10 notice_shown || fail "cannot-connect notice and buttons: $(db_ctl a network)"
attempts() { grep -c "direct connection to $cip:9: NotConn" "$DB_WORK/a.log"; }
wait_until 30 eval '[ "$(attempts)" -ge 2 ]' || fail "no new attempt after the countdown: $(attempts)"
pass "an address where nothing listens gives NotConn, the countdown, and a new attempt when it ends"
