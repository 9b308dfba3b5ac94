#!/usr/bin/env bash
# The router mapping, end to end: a scripted home router in its own
# namespace (the first address of the subnet, where a computer guesses its
# gateway) answers discovery, maps ports (refusing the first one, as a port
# taken by another computer), tells its public address and logs every
# request. Then a router that speaks only NAT-PMP, and then no router, with
# the web service's public-address page giving the address.
DB_BIN=$1
DB_CTL=$2
DB_ROUTER=$3
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/router.sh"
logged() { grep -qxF -- "$1" "$rlog"; }
count() { grep -cxF -- "$1" "$rlog"; }
router_is() { db_ctl pc status | jq -e "$@" >/dev/null; }
# row CAPTION: the value of a row of the "my computer" status page.
row() { db_ctl pc network | jq -r --arg c "$1" '.MyComputer[] | select(.Caption == $c) | .Value'; }
start_pc() {
  DB_PORT_MAPPING=on DB_PORT_MAPPING_SECONDS=3 db_start_in pc headless
  wait_until 40 connected pc || fail "the computer did not connect"
}

# The Internet port a computer starts from is its LAN address's last number
# plus 25150: the router refuses it, so the next one is forwarded.
first=$((25150 + 2))
next=$((first + 1))
router_start --upnp --refuse "$first"
start_pc
status=$(db_ctl pc status)
printf '%s' "$status" | jq -e --arg c "http://$rip:5000/ctl/IPConn" --arg p "$next" \
  '.Router.Found and .Router.Mapped and .Router.Status == $c and .InternetIp == "203.0.113.7" and .InternetPort == $p' \
  >/dev/null || fail "the router's status: $(printf '%s' "$status" | jq -c '{Router, InternetIp, InternetPort}')"
logged "AddPortMapping $first $first $pcip TCP 0" || fail "the first port was not asked for: $(cat "$rlog")"
logged "AddPortMapping $next $next $pcip TCP 0" || fail "the next port was not asked for: $(cat "$rlog")"
logged "GetExternalIPAddress" || fail "the public address was not asked for"
[ "$(row "Upnp Route")" = "Yes. Control Url: http://$rip:5000/ctl/IPConn" ] &&
  [ "$(row "Upnp Port Mapping")" = Success ] && [ "$(row "Internet IP")" = 203.0.113.7 ] ||
  fail "the status rows: $(db_ctl pc network | jq -c .MyComputer)"
pass "discovery at the guessed gateway, a relative control address, a refused port then the next, the router's public address"

before=$(count "AddPortMapping $next $next $pcip TCP 0")
wait_until 15 eval '[ "$(count "AddPortMapping $next $next $pcip TCP 0")" -gt "$before" ]' ||
  fail "the mapping was not renewed: $(cat "$rlog")"
db_ctl pc restart-network >/dev/null || fail "restart-network"
wait_until 15 logged "DeletePortMapping $next TCP" || fail "a restart did not remove the mapping: $(cat "$rlog")"
wait_until 40 connected pc || fail "no connection after the restart"
db_ctl pc exit >/dev/null
wait_exit "${DB_PIDS[pc]}" 10 || fail "exit"
unset 'DB_PIDS[pc]'
[ "$(count "DeletePortMapping $next TCP")" -ge 2 ] || fail "the exit did not remove the mapping: $(cat "$rlog")"
pass "the mapping is renewed, and removed at a restart and at the exit"

# A router that speaks only NAT-PMP: the computer's default route leads there.
router_stop
router_start --natpmp --refuse "$next"
ip -n "${NET_NS[pc]}" route add default via "$rip"
start_pc
wait_until 10 router_is ".Router.Mapped" || fail "no NAT-PMP mapping: $(db_ctl pc status | jq -c .Router)"
router_is --arg s "NAT-PMP $rip" '.Router.Status == $s and .InternetIp == "198.51.100.9"' ||
  fail "the NAT-PMP status: $(db_ctl pc status | jq -c '{Router, InternetIp, InternetPort}')"
logged "natpmp $next 3600" && logged "natpmp $next 0" || fail "a port mapped elsewhere was not given back: $(cat "$rlog")"
[ "$(row "Upnp Route")" = "Yes. NAT-PMP $rip" ] || fail "the NAT-PMP row: $(row "Upnp Route")"
db_ctl pc exit >/dev/null
wait_exit "${DB_PIDS[pc]}" 10 || fail "exit"
unset 'DB_PIDS[pc]'
port=$(grep -o '^natpmp [0-9]* 3600$' "$rlog" | tail -1 | cut -d' ' -f2)
logged "natpmp $port 0" || fail "the exit did not remove the NAT-PMP mapping: $(cat "$rlog")"
pass "a NAT-PMP gateway maps the port and tells the public address"

# No router: the web service's public-address page gives the address.
router_stop
router_start --web 198.51.100.20
ip -n "${NET_NS[pc]}" route del default
printf '[WebService]\nBaseUrl=http://%s:5000/\n' "$rip" >>"$DB_WORK/pc/Dovecotebridge/MyConfig.dat"
start_pc
router_is '.Router.Found == false and .Router.Status == "No." and .InternetIp == "198.51.100.20"' ||
  fail "without a router: $(db_ctl pc status | jq -c '{Router, InternetIp}')"
[ "$(row "Upnp Route")" = "No." ] && [ "$(row "Upnp Port Mapping")" = Failure ] ||
  fail "the status rows without a router: $(db_ctl pc network | jq -c .MyComputer)"
pass "without a router the status says No. and the web service gives the public address"
