#!/usr/bin/env bash
# What reaches the product web service, recorded by a stand-in in a
# namespace of its own: the usage report once its timer fires, with its
# eight fields in order; nothing from a run that ends first or whose address
# was switched off; and the uninstall survey's first, empty submission from
# `dovecotebridge ra` without a display, its lock marker gone afterwards.
DB_BIN=$1
DB_CTL=$2
DB_RECORDER=$3
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/netns.sh"
net_require
net_init
net_host svc 1
net_host pc 2
net_host early 3
net_host off 4

svc=$(net_host_ip svc)
log="$DB_WORK/web.jsonl"
touch "$log"
ip netns exec "${NET_NS[svc]}" "$DB_RECORDER" 0.0.0.0 8080 "$log" >"$DB_WORK/recorder.out" 2>&1 &
REC_PID=$!
trap 'st=$?; kill -TERM "$REC_PID" 2>/dev/null; wait "$REC_PID" 2>/dev/null; (exit $st); db_cleanup' EXIT
wait_until 10 grep -q serving "$DB_WORK/recorder.out" || fail "the recorder did not start"

# The address is in the settings file before the start, as an installed
# program has it.
with_service() {
  mkdir -p "$DB_WORK/$1/Dovecotebridge"
  printf '[WebService]\nBaseUrl=http://%s:8080/\n' "$svc" >"$DB_WORK/$1/Dovecotebridge/MyConfig.dat"
}
from() { jq -c --arg ip "$(net_host_ip "$1")" --arg p "$2" 'select(.From == $ip and .Path == $p)' "$log"; }

for h in pc early off; do with_service "$h"; done
DB_USAGE_REPORT_SECONDS=3 db_start_in pc headless
DB_USAGE_REPORT_SECONDS=30 db_start_in early headless
DB_USAGE_REPORT_SECONDS=6 db_start_in off headless
wait_until 20 connected pc || fail "pc did not start"
wait_until 20 connected early || fail "early did not start"
wait_until 20 connected off || fail "off did not start"
db_ctl off set-web-service off >/dev/null || fail "set-web-service off"
db_ctl early exit >/dev/null

# The timer thread also runs the slow steps (router discovery); under the
# thread sanitizer beside another test it was once late past 20 s.
wait_until 45 eval '[ -n "$(from pc /register/AppRunMark.aspx)" ]' ||
  fail "no usage report: $(cat "$log")"
report=$(from pc /register/AppRunMark.aspx)
[ "$(printf '%s\n' "$report" | wc -l)" = 1 ] || fail "more than one usage report: $report"
printf '%s' "$report" | jq -e --arg id "$(field pc PcID)" '
  [.Fields[][0]] == ["PcID","PcName","NetworkMode","NetworkPc","SendFile","ShareDown","WinOS","Status"]
  and .Fields[0][1] == $id and .Fields[2][1] == "Local" and (.Fields[3][1] | tonumber) >= 1
  and .Fields[7][1] == "NoPortMap" and (.Fields[6][1] | startswith("Linux"))' >/dev/null ||
  fail "usage report fields: $report"
pass "the usage report arrives once, a minute (here 3 s) after the start, with its eight fields"

sleep 4  # past the switched-off computer's timer
[ -z "$(jq -c --arg a "$(net_host_ip early)" --arg b "$(net_host_ip off)" \
  'select((.From == $a or .From == $b) and .Path == "/register/AppRunMark.aspx")' "$log")" ] ||
  fail "a usage report came from early or off: $(cat "$log")"
pass "a run that ends first, or whose address was switched off, sends nothing"

# ---- the uninstall survey without a display: the first submission only
db_ctl pc exit >/dev/null
wait_until 20 eval '! kill -0 "${DB_PIDS[pc]}" 2>/dev/null' || fail "pc did not exit"
ip netns exec "${NET_NS[pc]}" env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$DB_WORK/pc" \
  "$DB_BIN" ra >>"$DB_WORK/pc.log" 2>&1 || fail "ra failed"
survey=$(from pc /register/AppUninstallMark.aspx)
printf '%s' "$survey" | jq -e '[.Fields[][0]] == ["PcID","Reasons","Suggestions","Email"]
  and (.Fields[0][1] | length) == 8 and .Fields[1][1] == "" and .Fields[3][1] == ""' >/dev/null ||
  fail "survey submission: $survey"
[ ! -e "$DB_WORK/pc/Dovecotebridge/Uninstall.Lock" ] || fail "the lock marker stayed"
pass "the survey submits once, empty, without a display, and leaves no lock marker"
