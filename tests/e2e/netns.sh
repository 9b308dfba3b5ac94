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
