#!/usr/bin/env bash
# The group web service faces the Internet: strangers at several addresses
# (each host its own namespace) guess a group's password, hold slow
# connections, send header lines without end and sign up in bursts. The
# right password from another address still logs in, a running member
# stays connected through it all, every other request is answered within a
# second and the service stays small.
DB_BIN=$1
DB_CTL=$2
DB_SERVICE=$3
DB_ATTACK=$4
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/netns.sh"
net_require
net_init
net_host svc 1
net_host a1 2
net_host a2 3
net_host a3 4
net_host owner 5
net_host probe 6
net_host m 7
svc="$NET_SUBNET.1"

ip netns exec "${NET_NS[svc]}" "$DB_SERVICE" --listen 0.0.0.0:8080 --database "$DB_WORK/groups.db" \
  2>>"$DB_WORK/service.log" &
SVC_PID=$!
trap 'st=$?; kill -TERM "$SVC_PID" 2>/dev/null; wait "$SVC_PID" 2>/dev/null; (exit $st); db_cleanup' EXIT
wait_until 10 grep -q "serving" "$DB_WORK/service.log" || fail "the service did not start"
# Memory figures mean little under ThreadSanitizer's shadow: there they are printed only.
under_tsan() { [ -n "${DB_UNDER_TSAN:-}" ]; }
rss_mb() { awk '/^VmRSS:/ { print int($2 / 1024) }' "/proc/$SVC_PID/status"; }
peak_mb() { awk '/^VmHWM:/ { print int($2 / 1024) }' "/proc/$SVC_PID/status"; }

# from HOST CURL_ARGS...: a request from that host's address.
from() {
  local host=$1
  shift
  ip netns exec "${NET_NS[$host]}" curl -s --max-time 10 "$@"
}
login() {
  from "$1" --data-urlencode CompanyName=office --data-urlencode "Password=$2" \
    --data-urlencode "PcID=$3" "http://$svc:8080/register/company/GetCompanyList.aspx?cmd=login"
}

[ "$(from owner --data-urlencode groupname=office --data-urlencode email=boss@example.org \
  --data-urlencode password=right "http://$svc:8080/RemoteGroupSignup.aspx")" = completed ] ||
  fail "sign-up"

# A running member of the group.
DB_GROUP_NUMBER_SECONDS=3 db_start_in m headless
wait_until 40 connected m || fail "the member did not start"
db_ctl m set-web-service "http://$svc:8080" >/dev/null || fail "set-web-service"
echo right | db_ctl m set-mode group office >/dev/null || fail "set-mode group"
wait_until 40 connected m || fail "the member did not join its group"
stays_connected() { connected m || fail "the member lost its connection during $1"; }

# 36 wrong passwords from 3 addresses, then the right one from a fourth.
guessers=()
for h in a1 a2 a3; do
  for i in $(seq 12); do login "$h" "guess$i" "x$h$i" >/dev/null; done &
  guessers+=($!)
done
wait "${guessers[@]}"
[ "$(login a1 guess0 y)" = PasswordError ] || fail "a wrong password was not refused"
headers=$(ip netns exec "${NET_NS[a1]}" curl -s -i --max-time 10 --data-urlencode CompanyName=office \
  --data-urlencode Password=guess13 "http://$svc:8080/register/company/GetCompanyList.aspx?cmd=login")
printf '%s' "$headers" | grep -qi '^Retry-After: [0-9]' ||
  fail "the guessing address is not told to wait: $headers"
case "$(login owner right owner1)" in OK\<Result/\>*) ;; *) fail "the right password from a fourth address was refused" ;; esac
stays_connected "the guessing"
pass "36 wrong passwords from 3 addresses: the right one from a fourth logs in, the guesser waits"

# Our program at a limited address is told to wait: it waits and tries
# again by itself, without calling the password wrong.
db_start_in a1 headless
wait_until 40 connected a1 || fail "the computer at the guessing address did not start"
db_ctl a1 set-web-service "http://$svc:8080" >/dev/null || fail "set-web-service on a1"
echo guess99 | db_ctl a1 set-mode group office >/dev/null || fail "set-mode group on a1"
wait_until 30 grep -q "the service asks to wait" "$DB_WORK/a1.log" ||
  fail "the limited login was not taken as a wait: $(tail -3 "$DB_WORK/a1.log")"
[ "$(db_ctl a1 network | jq -r .RunNetworkStatus)" = NotConn ] ||
  fail "a limited login shows as $(db_ctl a1 network | jq -c '{RunNetworkStatus, NoticePage}')"
db_ctl a1 exit >/dev/null
wait_exit "${DB_PIDS[a1]}" 10 || fail "exit on a1"
unset 'DB_PIDS[a1]'
pass "a limited login is a wait the program keeps by itself, not a wrong password"

# probe_all HOST SECONDS: the slowest of requests a quarter second apart, in
# ms; a request that failed counts as 5000.
probe_all() {
  local end=$((SECONDS + $2)) worst=0 t
  while [ $SECONDS -lt $end ]; do
    t=$(ip netns exec "${NET_NS[$1]}" curl -s -o /dev/null --max-time 5 \
      -w '%{http_code} %{time_total}' "http://$svc:8080/register/ip/default.aspx")
    t=$(printf '%s' "$t" | awk '$1 == 200 { printf "%d", $2 * 1000; next } { print 5000 }')
    [ "$t" -gt "$worst" ] && worst=$t
    sleep 0.25
  done
  echo "$worst"
}

base=$(rss_mb)
ip netns exec "${NET_NS[a1]}" "$DB_ATTACK" "$svc" 8080 slow 300 25 >"$DB_WORK/slow.out" &
slow_pid=$!
ip netns exec "${NET_NS[a2]}" "$DB_ATTACK" "$svc" 8080 headers 1073741824 25 >"$DB_WORK/headers.out" &
headers_pid=$!
sleep 1
worst=$(probe_all probe 20)
stays_connected "the slow connections and the header lines"
wait "$slow_pid" "$headers_pid"
sent=$(cat "$DB_WORK/headers.out")
echo "slow connections still open at the end: $(cat "$DB_WORK/slow.out"); header bytes sent: $((sent / 1048576)) MB; slowest other request: ${worst} ms; service ${base} -> peak $(peak_mb) MB"
[ "$worst" -lt 1000 ] || fail "another request waited ${worst} ms"
[ "$(cat "$DB_WORK/slow.out")" -eq 0 ] || fail "slow connections were still held after 25 s"
under_tsan || [ "$(peak_mb)" -lt 200 ] || fail "the service grew to $(peak_mb) MB"
pass "300 slow connections and header lines without end: others answered within a second"

# 200 sign-ups at once: they wait for the small hashing pool, or are told to
# come back; the service stays small and the member stays connected.
ip netns exec "${NET_NS[a3]}" "$DB_ATTACK" "$svc" 8080 signups 200 burst >"$DB_WORK/signups.out"
echo "sign-ups completed: $(cat "$DB_WORK/signups.out") of 200 (10 an hour from one address); service peak $(peak_mb) MB"
[ "$(cat "$DB_WORK/signups.out")" -le 10 ] || fail "one address signed up $(cat "$DB_WORK/signups.out") groups"
under_tsan || [ "$(peak_mb)" -lt 300 ] || fail "the sign-ups took the service to $(peak_mb) MB"
stays_connected "the sign-ups"
pass "200 sign-ups at once: at most 10 from one address, the service stays small"
