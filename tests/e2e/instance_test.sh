#!/usr/bin/env bash
# One computer's lifecycle: headless start, status, single instance per
# app-data folder, exit through the control client and by SIGTERM.
DB_BIN=$1
DB_CTL=$2
source "$(dirname "$0")/lib.sh"

db_start a headless
wait_until 10 db_ctl a status || fail "instance a does not answer"
status=$(db_ctl a status)
printf '%s' "$status" | jq -e . >/dev/null || fail "status is not JSON: $status"
[ "$(printf '%s' "$status" | jq -r 'keys_unsorted[0:4] | join(",")')" = "PcName,AppDataPath,Headless,StartTime" ] ||
  fail "status fields: $status"
[ "$(json_field "$status" AppDataPath)" = "$DB_WORK/a/Dovecotebridge" ] || fail "AppDataPath: $status"
[ "$(json_field "$status" Headless)" = "true" ] || fail "Headless: $status"
pass "status"

db_ctl a threads | grep -q -- '--TDebugLock.TrackDebug--' || fail "threads report"
db_ctl a threads | grep -q 'ThreadName: TXmlChangeHandleThread' || fail "XML worker not tracked"
pass "threads"

XDG_DATA_HOME="$DB_WORK/a" timeout 5 "$DB_BIN" headless >>"$DB_WORK/second.log" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "second instance with the same folder: exit code $rc"
db_ctl a status >/dev/null || fail "first instance gone after a second start"
pass "second instance exits at once"

db_start b headless
wait_until 10 db_ctl b status || fail "instance b beside a does not run"
pass "instance with another folder runs beside"

# Bad local input: every request answers with a clear error (exit code 1)
# and the control channel keeps serving.
mkdir -p "$DB_WORK/in/Photos/sub"
long="/tmp/$(printf 'x%.0s' $(seq 300))"
deep="/tmp$(printf '/abcdefgh%.0s' $(seq 500))"
bad_utf8=$(printf '/tmp/\xff\xfe')
while IFS='|' read -r expect args; do
  read -r -a words <<<"$args"
  words=("${words[@]//@LONG@/$long}")
  words=("${words[@]//@DEEP@/$deep}")
  words=("${words[@]//@BAD@/$bad_utf8}")
  words=("${words[@]//@W@/$DB_WORK}")
  out=$(db_ctl a "${words[@]}" 2>&1)
  rc=$?
  [ $rc -eq 1 ] || fail "ctl ${args}: exit code $rc ($out)"
  printf '%s' "$out" | grep -qi -- "$expect" || fail "ctl ${args}: '$out' does not say '$expect'"
  db_ctl a status >/dev/null || fail "control channel gone after ctl ${args}"
done <<'EOF2'
too long|receive-root add @LONG@
too long|receive-root add @DEEP@
too long|share add @LONG@
too long|send add @LONG@ @W@/in/Photos
too long|download add nobody /x @LONG@ --folder
no such|receive-root add /no/such/folder
no such|share add /no/such/file
no such|send add @W@/in /no/such/source
whole file system|receive-root add /
whole file system|share add /
whole file system|send add / @W@/in/Photos
UTF-8|receive-root add @BAD@
not a folder|receive-root add /etc/hostname
into itself|send add @W@/in/Photos/sub @W@/in/Photos
into itself|send add @W@/in/Photos @W@/in/Photos
EOF2
pass "bad local input answers with an error"

db_ctl a exit || fail "ctl exit"
wait_exit "${DB_PIDS[a]}" 5
rc=$?
[ $rc -eq 0 ] || fail "ctl exit: exit code $rc"
unset 'DB_PIDS[a]'
pass "ctl exit"

kill -TERM "${DB_PIDS[b]}"
wait_exit "${DB_PIDS[b]}" 5
rc=$?
[ $rc -eq 0 ] || fail "SIGTERM: exit code $rc"
unset 'DB_PIDS[b]'
pass "SIGTERM"

db_ctl a status >/dev/null 2>&1
rc=$?
[ $rc -eq 2 ] || fail "ctl status without an instance: exit code $rc"
db_ctl a status 2>&1 | grep -q "no running instance" || fail "no clear message without an instance"
pass "no instance: exit code 2"

# A restarted instance takes over the socket left by one that was killed.
db_start a headless
wait_until 10 db_ctl a status || fail "restart"
kill -KILL "${DB_PIDS[a]}"
wait "${DB_PIDS[a]}" 2>/dev/null
unset 'DB_PIDS[a]'
db_start a headless
wait_until 10 db_ctl a status || fail "start after a killed instance"
pass "start after a killed instance"
