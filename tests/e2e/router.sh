# A scripted router (tests/tools/router.cpp) and a computer in namespaces
# of their own: the router at the subnet's first address, where a computer
# guesses its gateway, the computer at the second.
# Usage: source router.sh after lib.sh and netns.sh; set DB_ROUTER first.
net_require
net_init
net_host router 1
net_host pc 2

rip="$NET_SUBNET.1"
pcip="$NET_SUBNET.2"
rlog="$DB_WORK/router.log"
ROUTER_PID=
# router_start ARGS...: the router with those options; its log starts empty.
router_start() {
  : >"$rlog"
  ip netns exec "${NET_NS[router]}" "$DB_ROUTER" --ip "$rip" --http 5000 --log "$rlog" "$@" \
    2>>"$DB_WORK/router.err" &
  ROUTER_PID=$!
  wait_until 10 grep -qx ready "$rlog" || fail "the scripted router did not start"
}
router_stop() {
  [ -n "$ROUTER_PID" ] || return 0
  kill -TERM "$ROUTER_PID" 2>/dev/null
  wait "$ROUTER_PID" 2>/dev/null
  ROUTER_PID=
}
trap 'router_stop; db_cleanup' EXIT
