#!/usr/bin/env bash
# One network: election, joining, the master going away, security IDs.
DB_BIN=$1
DB_CTL=$2
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/netns.sh"
net_require
net_init
for i in 1 2 3 4 5; do net_host "h$i" "$i"; done

# online_count HOST: how many other computers HOST lists as online.
online_others() { db_ctl "$1" status | jq '[.Computers[] | select(.IsOnline and .PcID != "'"$(field "$1" PcID)"'")] | length'; }
masters_among() {
  local n=0 h
  for h in "$@"; do [ "$(field "$h" IsMaster)" = "true" ] && n=$((n + 1)); done
  echo $n
}
all_connected() {
  local h
  for h in "$@"; do connected "$h" || return 1; done
}
same_server() {
  local first h
  first=$(field "$1" ServerPcID)
  [ -n "$first" ] || return 1
  for h in "$@"; do [ "$(field "$h" ServerPcID)" = "$first" ] || return 1; done
}

# h1 starts first, then h2 and h3 together.
db_start_in h1 headless
wait_until 10 db_ctl h1 status || fail "h1 does not answer"
db_start_in h2 headless
db_start_in h3 headless
start=$SECONDS
dump() {
  local h
  for h in "$@"; do echo "$h: $(db_ctl "$h" status | jq -c '{PcID, Connection, IsMaster, ClientCount, ServerPcID, Computers: [.Computers[] | {PcID, IsOnline, IsConnect}]}')"; done
}
wait_until 40 all_connected h1 h2 h3 || { dump h1 h2 h3; fail "not all connected within 40 s"; }
echo "connected after $((SECONDS - start)) s"
[ "$(masters_among h1 h2 h3)" = 1 ] || fail "not exactly one master"
[ "$(field h1 IsMaster)" = "true" ] || fail "the first started is not master"
for h in h1 h2 h3; do
  wait_until 10 sh -c "[ \$(XDG_DATA_HOME='$DB_WORK/$h' '$DB_CTL' status | jq '[.Computers[] | select(.IsOnline)] | length') -ge 3 ]" ||
    fail "$h does not list all three online"
done
pass "three computers: one master, all connected and online"

id1=$(field h1 PcID)
db_start_in h4 headless
wait_until 30 connected h4 || fail "h4 did not connect"
[ "$(field h4 ServerPcID)" = "$id1" ] || fail "h4 joined another master"
[ "$(field h1 IsMaster)" = "true" ] || fail "h1 lost its role"
[ "$(field h1 ClientCount)" = "4" ] || fail "h1 has $(field h1 ClientCount) clients"
pass "a later computer joins the existing master"

# The master leaves by a clean exit while its three clients are connected:
# that must end well before the exit watchdog (5 s), with code 0.
begin=$(date +%s%N)
db_ctl h1 exit >/dev/null
wait_exit "${DB_PIDS[h1]}" 5
code=$?
took=$((($(date +%s%N) - begin) / 1000000))
unset 'DB_PIDS[h1]'
echo "exit with three clients took $took ms"
[ "$code" = 0 ] || fail "the master's exit ended with code $code"
[ "$took" -lt 2000 ] || fail "the master's exit took $took ms"
pass "a master with three clients exits cleanly in $took ms"

# Its files hold group passwords: readable by their owner only.
[ "$(stat -c %a "$DB_WORK/h1/Dovecotebridge")" = 700 ] || fail "the app-data folder is not private"
for f in "$DB_WORK"/h1/Dovecotebridge/*.dat; do
  [ "$(stat -c %a "$f")" = 600 ] || fail "$(basename "$f") has mode $(stat -c %a "$f")"
done
pass "the app-data folder and its files are private"
start=$SECONDS
wait_until 5 sh -c "! XDG_DATA_HOME='$DB_WORK/h2' '$DB_CTL' status | jq -e '.Connection == \"已连接\"'" ||
  fail "h2 did not notice the master going away"
wait_until 60 all_connected h2 h3 h4 || { dump h2 h3 h4; fail "not reconnected within 60 s"; }
wait_until 10 same_server h2 h3 h4 || fail "not one master after the re-election"
[ "$(masters_among h2 h3 h4)" = 1 ] || fail "not exactly one new master"
echo "re-elected after $((SECONDS - start)) s"
pass "the master's end leads to a new master"

# h5 uses another security ID: it stays alone.
mkdir -p "$DB_WORK/h5/Dovecotebridge"
printf '[frmSetting]\nchkIsCloudID=1\nedtCloudIDNum=70c48bc3c0bee570\n' \
  >"$DB_WORK/h5/Dovecotebridge/MyConfig.dat"
db_start_in h5 headless
wait_until 40 connected h5 || fail "h5 is not even connected to itself"
[ "$(field h5 ServerPcID)" = "$(field h5 PcID)" ] || fail "h5 joined another computer"
[ "$(online_others h5)" = 0 ] || fail "h5 sees others online"
db_knows h2 "$(field h5 PcID)" && fail "h2 registered h5"
pass "another security ID stays alone"

# Two computers whose start times are equal: the higher random number wins,
# both ways round. They share h5's security ID, so h5 leaves first.
db_ctl h5 exit >/dev/null
wait_exit "${DB_PIDS[h5]}" 5 || fail "h5 did not exit"
unset 'DB_PIDS[h5]'
net_host h6 6
net_host h7 7
for h in h6 h7; do
  mkdir -p "$DB_WORK/$h/Dovecotebridge"
  cp "$DB_WORK/h5/Dovecotebridge/MyConfig.dat" "$DB_WORK/$h/Dovecotebridge/MyConfig.dat"
  sed -i '/ComputerID/d' "$DB_WORK/$h/Dovecotebridge/MyConfig.dat"
done
tie_round() {
  local low=$1 high=$2 h
  DOVECOTEBRIDGE_TEST_START_TIME=46000.5 DOVECOTEBRIDGE_TEST_RANDOM=100 db_start_in "$low" headless
  DOVECOTEBRIDGE_TEST_START_TIME=46000.5 DOVECOTEBRIDGE_TEST_RANDOM=900 db_start_in "$high" headless
  wait_until 40 all_connected h6 h7 || { dump h6 h7; fail "equal start times: not connected"; }
  wait_until 10 same_server h6 h7 || { dump h6 h7; fail "equal start times: two masters"; }
  [ "$(field "$high" IsMaster)" = "true" ] || { dump h6 h7; fail "the higher number did not win"; }
  for h in h6 h7; do
    db_ctl "$h" exit >/dev/null
    wait_exit "${DB_PIDS[$h]}" 5 || fail "$h did not exit"
    unset "DB_PIDS[$h]"
  done
}
tie_round h6 h7
tie_round h7 h6
pass "equal start times: the higher random number is master, both ways round"
