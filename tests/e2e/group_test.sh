#!/usr/bin/env bash
# Group mode across two LANs: the web service runs in a third network, the
# router forwards between all three (no broadcast crosses it). A group is
# signed up through the control client; computers of both LANs join it,
# elect one master, and a folder sent from one LAN to a receive folder on
# the other arrives whole, as does a download across. A wrong password and
# an unknown group show their notices and connect to nobody. Two lone
# masters of one group, which could not reach each other when they logged
# in, find each other through the service's count of lone masters.
DB_BIN=$1
DB_CTL=$2
DB_SERVICE=$3
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/netns.sh"
net_require
net_init
net_lan one "10.215.$((0x${NET_ID} % 250 + 1))"
net_lan two "10.216.$((0x${NET_ID} % 250 + 1))"
net_lan web "10.217.$((0x${NET_ID} % 250 + 1))"
net_host_in one a1 1
net_host_in one a2 2
net_host_in two b1 1
net_host_in one c1 3
net_host_in two c2 2
net_host_in web svc 1
net_router one two web

svc=$(net_host_ip svc)
ip netns exec "${NET_NS[svc]}" "$DB_SERVICE" --listen 0.0.0.0:8080 --database "$DB_WORK/groups.db" \
  --upgrade-file "$DB_WORK/upgrade.inf" 2>>"$DB_WORK/service.log" &
SVC_PID=$!
trap 'st=$?; kill -TERM "$SVC_PID" 2>/dev/null; wait "$SVC_PID" 2>/dev/null; (exit $st); db_cleanup' EXIT
wait_until 10 grep -q "serving" "$DB_WORK/service.log" || fail "the service did not start"

start() { DB_GROUP_NUMBER_SECONDS=3 db_start_in "$1" headless; }
network() { db_ctl "$1" network | jq -r ".$2"; }
for h in a1 a2 b1; do start "$h"; done
for h in a1 a2 b1; do
  wait_until 40 connected "$h" || fail "$h did not connect"
  db_ctl "$h" set-web-service "http://$svc:8080" >/dev/null || fail "set-web-service on $h"
done
db_knows b1 "$(field a1 PcID)" && fail "b1 found a1 without the group"

echo "team pass" | db_ctl a1 group signup team "" 2>"$DB_WORK/err" && fail "an empty e-mail was accepted"
grep -q "Please input email adress" "$DB_WORK/err" || fail "empty e-mail message: $(cat "$DB_WORK/err")"
echo "team pass" | db_ctl a1 group signup team admin@example.org >/dev/null || fail "group signup"
echo "other" | db_ctl a2 group signup team other@example.org 2>"$DB_WORK/err" && fail "a group was signed up twice"
grep -q 'Group name "team" is exist.' "$DB_WORK/err" || fail "exist message: $(cat "$DB_WORK/err")"
printf 'team pass\n' >"$DB_WORK/pw"
db_ctl a2 set-mode group team --password-file "$DB_WORK/pw" >/dev/null || fail "set-mode group with a file"
echo "team pass" | db_ctl b1 set-mode group team >/dev/null || fail "set-mode group on b1"
one_master() {
  local m
  m=$(field a1 ServerPcID)
  [ -n "$m" ] && [ "$(field a2 ServerPcID)" = "$m" ] && [ "$(field b1 ServerPcID)" = "$m" ] &&
    connected a1 && connected a2 && connected b1
}
wait_until 90 one_master || fail "no single master: $(for h in a1 a2 b1; do db_ctl $h status | jq -c '{PcID, ServerPcID, Connection}'; done)"
pgrep -f "team pass" >/dev/null && fail "the password shows in a process list"
pass "computers of two LANs join one group and elect one master"

# A folder from one LAN to a receive folder on the other.
a1id=$(field a1 PcID)
mkdir -p "$DB_WORK/in" "$DB_WORK/src/sub"
head -c 3000000 /dev/urandom >"$DB_WORK/src/big.bin"
for i in $(seq 1 50); do echo "file $i" >"$DB_WORK/src/sub/f$i.txt"; done
db_ctl a1 receive-root add "$DB_WORK/in" >/dev/null || fail "receive-root add"
dest="$a1id:$DB_WORK/in"
dest_online() { db_ctl b1 send roots | jq -e --arg id "$dest" '.Roots[] | select(.ID == $id) | .IsOnline' >/dev/null; }
wait_until 30 dest_online || fail "b1 does not see a1's receive folder"
db_ctl b1 send add "$dest" "$DB_WORK/src" >/dev/null || fail "send add"
db_ctl b1 send wait "$dest" "$DB_WORK/src" --timeout 120 >/dev/null || fail "the send did not complete"
[ "$(sums "$DB_WORK/src")" = "$(sums "$DB_WORK/in/src")" ] || fail "the sent folder differs"
pass "a folder sent across the LANs arrives whole"

# A download across: b1 shares, a2 downloads.
b1id=$(field b1 PcID)
mkdir -p "$DB_WORK/pub"
head -c 2000000 /dev/urandom >"$DB_WORK/pub/shared.bin"
db_ctl b1 share add "$DB_WORK/pub" >/dev/null || fail "share add"
lists_share() {
  db_ctl a2 share tree | jq -e --arg id "$b1id" --arg p "$DB_WORK/pub" \
    '.Roots[] | select(.ID == $id) | .Shares[] | select(.Path == $p)' >/dev/null
}
wait_until 30 lists_share || fail "a2 does not see b1's share"
db_ctl a2 download add "$b1id" "$DB_WORK/pub" "$DB_WORK/got" >/dev/null || fail "download add"
db_ctl a2 download wait "$b1id" "$DB_WORK/pub" --timeout 120 >/dev/null || fail "the download did not complete"
cmp -s "$DB_WORK/pub/shared.bin" "$DB_WORK/got/shared.bin" || fail "the downloaded file differs"
pass "a download across the LANs arrives whole"

# A wrong password, then an unknown group: their notices, no connection.
echo "wrong" | db_ctl a2 set-mode group team >/dev/null || fail "set-mode group with a wrong password"
wait_until 30 eval '[ "$(network a2 RunNetworkStatus)" = GroupPassowrdError ]' ||
  fail "no password error: $(db_ctl a2 network)"
[ "$(network a2 Notice)" = 'Group "team" password is incorrect.' ] || fail "notice: $(db_ctl a2 network)"
[ "$(db_ctl a2 network | jq -c .NoticeButtons)" = '["再次输入密码"]' ] || fail "buttons: $(db_ctl a2 network)"
[ "$(db_ctl a2 network | jq -r '[.NetworkMenu[] | select(.Checked) | .Caption] | join(",")')" = team ] ||
  fail "network menu: $(db_ctl a2 network | jq -c .NetworkMenu)"
connected a2 && fail "connected with a wrong password"
echo "x" | db_ctl a2 set-mode group nosuchgroup >/dev/null || fail "set-mode group nosuchgroup"
wait_until 30 eval '[ "$(network a2 RunNetworkStatus)" = GroupNotExist ]' ||
  fail "no unknown-group error: $(db_ctl a2 network)"
[ "$(network a2 Notice)" = 'Group "nosuchgroup" does not exist.' ] || fail "notice: $(db_ctl a2 network)"
[ "$(db_ctl a2 network | jq -c .NoticeButtons)" = '["加入工作组","创建工作组"]' ] || fail "buttons: $(db_ctl a2 network)"
pass "a wrong password and an unknown group show their notices and connect to nobody"

# A name stored before names were checked, which the service refuses to
# list (a new one is refused where it is set): the computer is logged in
# but nobody can see it, and it says so.
db_ctl a2 exit >/dev/null || fail "exit a2"
wait_exit "${DB_PIDS[a2]}" 10 || fail "a2 did not exit"
sed -i 's|<pn>[^<]*</pn>|<pn>a\&lt;2</pn>|' "$DB_WORK/a2/Dovecotebridge/MyInfo.dat"
start a2
wait_until 20 db_ctl a2 status || fail "a2 does not answer"
[ "$(field a2 PcName)" = "a<2" ] || fail "stored name not read: $(field a2 PcName)"
echo "team pass" | db_ctl a2 set-mode group team >/dev/null || fail "set-mode group with a stored unlistable name"
wait_until 30 eval '[ "$(network a2 NoticePage)" = GroupNotListed ]' || fail "no not-listed notice: $(db_ctl a2 network)"
network a2 Notice | grep -q 'Group "team" does not list this computer' || fail "notice: $(db_ctl a2 network)"
pass "a computer the service leaves out of its group's list is told so"

# The upgrade check reads the service's information file: a newer version is
# offered with its address, the same version is reported (the user asked),
# and a missing file is an error, not an offer.
upgrade() { db_ctl a1 upgrade check 2>/dev/null | jq -r "$1"; }
[ "$(upgrade .Outcome)" = Unreadable ] || fail "no information file: $(db_ctl a1 upgrade check 2>&1)"
printf '[Upgrade]\nVersion=16.10\nUrl=https://example.org/dovecotebridge_16.10_amd64.deb\n' >"$DB_WORK/upgrade.inf"
[ "$(upgrade '.Outcome + " " + .Version + " " + .Url')" = "Newer 16.10 https://example.org/dovecotebridge_16.10_amd64.deb" ] ||
  fail "newer version: $(db_ctl a1 upgrade check 2>&1)"
printf 'Version=16.4\nUrl=https://example.org/x\n' >"$DB_WORK/upgrade.inf"
[ "$(upgrade '.Outcome + " " + .Text')" = "NotNewer Dovecote Bridge 16.4 is the newest version." ] ||
  fail "same version: $(db_ctl a1 upgrade check 2>&1)"
pass "the upgrade check offers a newer version and reports the same one when asked"

# Two lone masters: c2 cannot reach c1's LAN while both log in, so each
# stands alone and counts itself at the service. Once the way is open, the
# first one's next reading of the count differs, and its new run finds the other.
one_net=$(net_host_ip c1)
ip -n "${NET_NS[c2]}" route add blackhole "${one_net%.*}.0/24"
start c1
start c2
for h in c1 c2; do
  wait_until 40 connected "$h" || fail "$h did not connect"
  db_ctl "$h" set-web-service "http://$svc:8080" >/dev/null || fail "set-web-service on $h"
done
echo "pair pass" | db_ctl c1 group signup pair pair@example.org >/dev/null || fail "signup pair"
wait_until 30 eval '[ "$(network c1 RunNetworkStatus)" = OK ] && [ "$(network c1 Mode)" = Group ]' ||
  fail "c1 is not in the group: $(db_ctl c1 network)"
wait_until 30 eval '[ "$(field c1 IsMaster)" = true ]' || fail "c1 is no master"
echo "pair pass" | db_ctl c2 set-mode group pair >/dev/null || fail "set-mode group on c2"
alone() { [ "$(field c2 IsMaster)" = true ] && [ "$(field c2 ClientCount)" -le 1 ]; }
wait_until 60 alone || fail "c2 is not a lone master: $(db_ctl c2 status | jq -c '{IsMaster, ClientCount, ServerPcID}')"
# Both have counted themselves at the service.
count() {
  ip netns exec "${NET_NS[svc]}" curl -s --data-urlencode CompanyName=pair \
    --data-urlencode "Password=pair pass" --data-urlencode PcID=probe \
    "http://$svc:8080/register/company/GetCompanyList.aspx?cmd=readservernumber"
}
wait_until 30 eval '[ "$(count)" = 2 ]' || fail "the service counts $(count) lone masters"
ip -n "${NET_NS[c2]}" route del blackhole "${one_net%.*}.0/24"
paired() { [ -n "$(field c1 ServerPcID)" ] && [ "$(field c1 ServerPcID)" = "$(field c2 ServerPcID)" ]; }
wait_until 90 paired || fail "the lone masters did not find each other: $(for h in c1 c2; do db_ctl $h status | jq -c '{PcID, ServerPcID, IsMaster}'; done)"
grep -q "another lone master" "$DB_WORK/c1.log" "$DB_WORK/c2.log" || fail "they met without the count"
pass "two lone masters of one group find each other through the count of lone masters"
