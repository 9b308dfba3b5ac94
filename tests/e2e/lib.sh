# Shared helpers for tests that run whole programs: each instance has its own
# app-data folder and is driven through dovecotebridge-ctl. Waits are on
# conditions with a deadline, never fixed sleeps.
#
# Usage: source lib.sh; set DB_BIN and DB_CTL first.
set -u

DB_WORK=$(mktemp -d /tmp/dovecote-e2e.XXXXXX)
declare -A DB_PIDS=()
DB_FAILED=0

db_cleanup() {
  local name status=$?
  for name in "${!DB_PIDS[@]}"; do
    kill -KILL "${DB_PIDS[$name]}" 2>/dev/null
  done
  # A sanitizer report in any instance's log fails the test, whatever it checked.
  if grep -lE "ERROR: (AddressSanitizer|LeakSanitizer)|WARNING: ThreadSanitizer|runtime error:" \
    "$DB_WORK"/*.log >/dev/null 2>&1; then
    echo "FAIL: a sanitizer reported a fault" >&2
    DB_FAILED=1
    status=1
  fi
  # A trap that ran other commands first has lost the exit code: a failure still fails.
  [ "$DB_FAILED" -ne 0 ] && status=1
  if [ "$DB_FAILED" -ne 0 ]; then
    for f in "$DB_WORK"/*.log; do
      [ -f "$f" ] || continue
      echo "----- $f"
      tail -n 50 "$f"
    done
  fi
  rm -rf "$DB_WORK"
  if declare -F net_cleanup >/dev/null; then net_cleanup; fi
  exit "$status"
}
trap db_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  DB_FAILED=1
  exit 1
}

pass() { echo "ok: $*"; }

# db_start NAME [ARGS...]: starts an instance with app-data under $DB_WORK/NAME.
db_start() {
  local name=$1
  shift
  mkdir -p "$DB_WORK/$name"
  XDG_DATA_HOME="$DB_WORK/$name" "$DB_BIN" "$@" >>"$DB_WORK/$name.log" 2>&1 &
  DB_PIDS[$name]=$!
}

# db_ctl NAME ARGS...: runs the control client against that instance.
db_ctl() {
  local name=$1
  shift
  XDG_DATA_HOME="$DB_WORK/$name" "$DB_CTL" "$@"
}

# wait_until SECONDS COMMAND...: true once COMMAND succeeds, false at the deadline.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  while [ $SECONDS -lt $deadline ]; do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  "$@" >/dev/null 2>&1
}

# wait_exit PID SECONDS: the exit code, or 124 when still running at the deadline.
wait_exit() {
  local pid=$1 deadline=$((SECONDS + $2))
  while kill -0 "$pid" 2>/dev/null; do
    [ $SECONDS -ge $deadline ] && return 124
    sleep 0.05
  done
  wait "$pid"
}

# json_field JSON NAME: the value of a top-level member (jq).
json_field() { printf '%s' "$1" | jq -r --arg k "$2" '.[$k]'; }

# Checksums of every file below a folder, one line each, in path order.
sums() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }
# True when both folders hold the same files with modification times within 5 s.
times_close() {
  paste <(cd "$1" && find . -type f -printf '%P\t%T@\n' | sort) \
    <(cd "$2" && find . -type f -printf '%P\t%T@\n' | sort) |
    awk -F'\t' '$1 != $3 || ($2 - $4 > 5 || $4 - $2 > 5) { bad = 1; print } END { exit bad }'
}
# The change time and path of every file below a folder: what was written.
changes() { (cd "$1" && find . -type f -printf '%C@ %P\n' | sort); }
# field HOST NAME: a member of HOST's status; connected HOST: it has joined a master.
field() { db_ctl "$1" status | jq -r ".$2"; }
# speeds_match WIRE NAME FIELD [NAME FIELD...]: each instance's status-bar
# rate ("view"'s UploadSpeed or DownloadSpeed), read four times a second
# apart, averages within 20 % of the rate measured on the link over the
# same seconds (WIRE prints a byte counter). Four readings even out the
# blocks a transfer counts in.
speeds_match() {
  local wire=$1 w0 w1 t0 t1 i k ok=0
  shift
  local -a names=() fields=() sums=()
  while [ $# -ge 2 ]; do
    names+=("$1") fields+=("$2") sums+=(0)
    shift 2
  done
  w0=$($wire) t0=$(date +%s.%N)
  for i in 1 2 3 4; do
    sleep 1
    for k in "${!names[@]}"; do
      sums[k]=$((sums[k] + $(db_ctl "${names[k]}" view | jq -r ".${fields[k]}")))
    done
  done
  w1=$($wire) t1=$(date +%s.%N)
  for k in "${!names[@]}"; do
    awk -v a="$w0" -v b="$w1" -v t0="$t0" -v t1="$t1" -v p="$((sums[k] / 4))" -v n="${names[k]}" \
      'BEGIN { m = (b - a) / (t1 - t0); d = p - m; if (d < 0) d = -d;
               printf "%s: status bar %d B/s, link %d B/s\n", n, p, m; exit !(m > 0 && d <= 0.2 * m) }' ||
      ok=1
  done
  return $ok
}
# speeds_zero NAME...: both status-bar rates of each instance read 0.
speeds_zero() {
  local n
  for n in "$@"; do
    [ "$(db_ctl "$n" view | jq -c '[.UploadSpeed, .DownloadSpeed]')" = "[0,0]" ] || return 1
  done
}
connected() { [ "$(field "$1" Connection)" = "已连接" ]; }
# varied_tree DIR: nested folders, Chinese and spaced names, 0-byte files,
# files of 131,072 and 131,073 bytes, 2500 files of 10 KiB, one of 100 MiB,
# an empty folder, and two files with an old time.
varied_tree() {
  local src=$1
  mkdir -p "$src/a b/中文 目录" "$src/d1/d2/d3" "$src/many" "$src/empty dir"
  echo "hello" >"$src/a b/中文 名.txt"
  echo "deep" >"$src/d1/d2/d3/deep.txt"
  : >"$src/zero"
  : >"$src/d1/zero too"
  head -c 131072 /dev/urandom >"$src/exact"
  head -c 131073 /dev/urandom >"$src/one over"
  head -c 104857600 /dev/urandom >"$src/big.bin"
  head -c 25600000 /dev/urandom | split -b 10240 -a 4 -d - "$src/many/f"
  [ "$(find "$src/many" -type f | wc -l)" = 2500 ] || fail "the test tree has no 2500 small files"
  touch -d '2020-05-06 07:08:09' "$src/a b/中文 名.txt" "$src/exact"
}

# start_xvfb: a virtual display for windowed instances (DISPLAY is set); it
# goes away with the test.
start_xvfb() {
  command -v Xvfb >/dev/null || return 1
  exec {DB_XVFB_FD}<> <(:)
  Xvfb -displayfd "$DB_XVFB_FD" -screen 0 1280x800x24 -nolisten tcp >"$DB_WORK/xvfb.log" 2>&1 &
  DB_XVFB_PID=$!
  trap 'kill $DB_XVFB_PID 2>/dev/null; db_cleanup' EXIT
  local display
  read -r -t 10 -u "$DB_XVFB_FD" display || return 1
  export DISPLAY=":$display"
  unset QT_QPA_PLATFORM
}
