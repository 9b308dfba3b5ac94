#!/usr/bin/env bash
# The windowed program on a virtual display: it starts with windows, a second
# start hands over to it, and it exits in order through the control client.
DB_BIN=$1
DB_CTL=$2
source "$(dirname "$0")/lib.sh"
command -v Xvfb >/dev/null || { echo "Xvfb missing; skipped"; exit 0; }

start_xvfb || fail "Xvfb did not start"

db_start w
wait_until 15 db_ctl w status || fail "windowed instance does not answer"
[ "$(json_field "$(db_ctl w status)" Headless)" = "false" ] || fail "expected windows"
pass "windowed start"

XDG_DATA_HOME="$DB_WORK/w" timeout 10 "$DB_BIN" >>"$DB_WORK/second.log" 2>&1 || fail "second start"
XDG_DATA_HOME="$DB_WORK/w" timeout 10 "$DB_BIN" h >>"$DB_WORK/second.log" 2>&1 || fail "second start with h"
pass "second start hands over"

db_ctl w exit || fail "ctl exit"
wait_exit "${DB_PIDS[w]}" 5
rc=$?
[ $rc -eq 0 ] || fail "exit code $rc"
unset 'DB_PIDS[w]'
grep -q '^PcMain=0' "$DB_WORK/w/Dovecotebridge/MyConfig.dat" || fail "layout not saved at exit"
pass "exit saves the layout"
