# Test hosts in network namespaces: one "switch" namespace holds a bridge;
# every host namespace is joined to it by a veth pair and gets 10.213.N.I/24.
# Traffic stays inside these namespaces. Needs root and iproute2.
#
# Usage: source lib.sh, then netns.sh; net_available || skip; net_init;
# net_host NAME INDEX; db_start_in NAME ARGS...; cleanup is automatic.

NET_ID=$(printf '%04x' $(( (RANDOM << 1 ^ $$) & 0xffff )))
NET_SUBNET="10.213.$(( 0x${NET_ID} % 250 + 1 ))"
NET_SWITCH="dbsw$NET_ID"
declare -A NET_NS=()

net_available() {
  [ "$(id -u)" -eq 0 ] || return 1
  command -v ip >/dev/null || return 1
  ip netns add "dbprobe$NET_ID" 2>/dev/null || return 1
  ip netns del "dbprobe$NET_ID"
}

# net_require: ends the test as skipped when namespaces cannot be made here.
net_require() {
  if ! net_available; then
    echo "network namespaces not available (needs root); skipped"
    exit 0
  fi
}

net_cleanup() {
  local name
  for name in "${!NET_NS[@]}"; do ip netns del "${NET_NS[$name]}" 2>/dev/null; done
  ip netns del "$NET_SWITCH" 2>/dev/null
}

net_init() {
  ip netns add "$NET_SWITCH"
  ip -n "$NET_SWITCH" link add br0 type bridge
  ip -n "$NET_SWITCH" link set br0 up
  # db_cleanup (lib.sh) removes the namespaces too.
}

# net_host NAME INDEX: a host namespace with address $NET_SUBNET.INDEX.
net_host() {
  local name=$1 index=$2 ns="db$NET_ID$1"
  ip netns add "$ns"
  ip -n "$ns" link set lo up
  ip link add "h$NET_ID$index" type veth peer name "s$NET_ID$index"
  ip link set "h$NET_ID$index" netns "$ns"
  ip link set "s$NET_ID$index" netns "$NET_SWITCH"
  ip -n "$ns" link set "h$NET_ID$index" name eth0
  ip -n "$ns" addr add "$NET_SUBNET.$index/24" dev eth0
  ip -n "$ns" link set eth0 up
  ip -n "$NET_SWITCH" link set "s$NET_ID$index" master br0
  ip -n "$NET_SWITCH" link set "s$NET_ID$index" up
  NET_NS[$name]=$ns
}

# db_start_in NAME ARGS...: an instance inside host NAME, app-data under $DB_WORK/NAME.
db_start_in() {
  local name=$1
  shift
  mkdir -p "$DB_WORK/$name"
  ip netns exec "${NET_NS[$name]}" env XDG_DATA_HOME="$DB_WORK/$name" "$DB_BIN" "$@" \
    >>"$DB_WORK/$name.log" 2>&1 &
  DB_PIDS[$name]=$!
}

# The PcIDs a host lists in its status, one per line.
db_computers() { db_ctl "$1" status | jq -r '.Computers[].PcID'; }
db_knows() { db_computers "$1" | grep -qx "$2"; }

# db_reannounce NAME: restarts NAME's network and waits until it announced again.
db_reannounce() {
  local before
  before=$(db_ctl "$1" status | jq -r .Announcements)
  db_ctl "$1" restart-network >/dev/null || return 1
  wait_until 15 sh -c "XDG_DATA_HOME='$DB_WORK/$1' '$DB_CTL' status | jq -e '.Announcements > $before'"
}

# More LANs joined by a router that forwards between them (no broadcast
# crosses it). net_lan NAME SUBNET: a bridge for 10.x.y.0/24 = SUBNET;
# net_host_in LAN NAME INDEX: a host on it with default route via the
# router (.254); net_router LAN...: the router, .254 on each LAN.
declare -A NET_LAN_SWITCH=() NET_LAN_SUBNET=()
NET_LAN_COUNT=0
net_lan() {
  local name=$1 subnet=$2 sw="dbl$NET_ID$1"
  ip netns add "$sw"
  NET_NS[lan_$name]=$sw
  ip -n "$sw" link add br0 type bridge
  ip -n "$sw" link set br0 up
  NET_LAN_SWITCH[$name]=$sw
  NET_LAN_SUBNET[$name]=$subnet
}
# The first LAN of netns.sh itself, for net_router: net_lan_main NAME.
net_lan_main() {
  NET_LAN_SWITCH[$1]=$NET_SWITCH
  NET_LAN_SUBNET[$1]=$NET_SUBNET
}
net_link() {  # net_link NS LAN ADDRESS IFNAME: a veth from NS onto LAN's bridge
  local ns=$1 lan=$2 address=$3 ifname=$4 n
  NET_LAN_COUNT=$((NET_LAN_COUNT + 1))
  n=$NET_LAN_COUNT
  ip link add "x$NET_ID$n" type veth peer name "y$NET_ID$n"
  ip link set "x$NET_ID$n" netns "$ns"
  ip link set "y$NET_ID$n" netns "${NET_LAN_SWITCH[$lan]}"
  ip -n "$ns" link set "x$NET_ID$n" name "$ifname"
  ip -n "$ns" addr add "$address/24" dev "$ifname"
  ip -n "$ns" link set "$ifname" up
  ip -n "${NET_LAN_SWITCH[$lan]}" link set "y$NET_ID$n" master br0
  ip -n "${NET_LAN_SWITCH[$lan]}" link set "y$NET_ID$n" up
}
net_host_in() {
  local lan=$1 name=$2 index=$3 ns="db$NET_ID$2"
  ip netns add "$ns"
  ip -n "$ns" link set lo up
  net_link "$ns" "$lan" "${NET_LAN_SUBNET[$lan]}.$index" eth0
  ip -n "$ns" route add default via "${NET_LAN_SUBNET[$lan]}.254"
  NET_NS[$name]=$ns
}
net_router() {
  local ns="db${NET_ID}rt" lan i=0
  ip netns add "$ns"
  NET_NS[router]=$ns
  for lan in "$@"; do
    net_link "$ns" "$lan" "${NET_LAN_SUBNET[$lan]}.254" "lan$i"
    i=$((i + 1))
  done
  ip netns exec "$ns" sysctl -qw net.ipv4.ip_forward=1
}
# net_host_ip NAME: the address of a host made by net_host_in.
net_host_ip() { ip -n "${NET_NS[$1]}" -4 -o addr show eth0 | awk '{ sub("/.*", "", $4); print $4 }'; }
