#!/usr/bin/env bash
# Shares as other computers see them: listed under their owner within
# seconds of being added, gone when removed, sent to a computer that comes
# online later; local shares only under "My Computer" on their own computer.
DB_BIN=$1
DB_CTL=$2
DB_FETCH=$3
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/netns.sh"
net_require
net_init
net_host owner 1
net_host second 2
net_host late 3

# shares_of HOST ROOT_ID: the share paths under that root of HOST's tree, one per line.
shares_of() {
  db_ctl "$1" share tree | jq -r --arg id "$2" '.Roots[] | select(.ID == $id) | .Shares[].Path'
}
lists() { shares_of "$1" "$2" | grep -qxF -- "$3"; }
not_lists() { ! lists "$@"; }
root_hidden() {
  db_ctl "$1" share tree | jq -e --arg id "$2" '.Roots[] | select(.ID == $id) | .Visible == false' >/dev/null
}
own_shares_are() { db_ctl "$1" share list | jq -e --argjson n "$2" '.Shares | length == $n' >/dev/null; }

# The owner's memory is measured below: AddressSanitizer keeps only a small
# quarantine of freed memory there, so the peak is the program's own.
ASAN_OPTIONS="${ASAN_OPTIONS:-}:quarantine_size_mb=16" db_start_in owner headless
wait_until 20 connected owner || fail "the owner is not connected"
db_start_in second headless
wait_until 40 connected second || fail "the second computer did not join"
oid=$(field owner PcID)
# A few seconds after connecting, a computer that sees no share says so.
wait_until 15 eval 'db_ctl second share tree | jq -e .NoShareShowVisible' ||
  fail "the nothing-shared notice did not show"

mkdir -p "$DB_WORK/shared/sub" "$DB_WORK/mine"
echo data >"$DB_WORK/shared/sub/f.txt"
echo one >"$DB_WORK/file.txt"
(cd "$DB_WORK" && db_ctl owner share add shared) >/dev/null || fail "share add with a relative path"
db_ctl owner share add "$DB_WORK/file.txt" >/dev/null || fail "share add of a file"
db_ctl owner share add "$DB_WORK/shared" 2>/dev/null && fail "a path was shared twice"
db_ctl owner share add "$DB_WORK/missing" 2>/dev/null && fail "a missing path was shared"
db_ctl owner share list | jq -e --arg p "$DB_WORK/file.txt" \
  '[.Shares[] | select(.Path == $p and .Kind == "Network" and .IsFile)] | length == 1' >/dev/null ||
  fail "share list: $(db_ctl owner share list)"
wait_until 10 lists second "$oid" "$DB_WORK/shared" || fail "the second computer does not list the share: $(db_ctl second share tree)"
lists second "$oid" "$DB_WORK/file.txt" || fail "the shared file is not listed"
db_ctl second share tree | jq -e --arg id "$oid" \
  '.Roots[] | select(.ID == $id) | .Visible and .IsLan and .IsOnline and .MainIcon == 6' >/dev/null ||
  fail "the owner's root: $(db_ctl second share tree)"
wait_until 10 lists owner "$oid" "$DB_WORK/shared" || fail "the owner does not list its own share"
new_flag() {
  db_ctl "$1" share tree | jq -r --arg id "$oid" --arg p "$DB_WORK/shared" \
    '.Roots[] | select(.ID == $id) | .Shares[] | select(.Path == $p) | .IsNewShare'
}
[ "$(new_flag second)" = true ] && [ "$(new_flag owner)" = false ] ||
  fail "a new share is new elsewhere only: second $(new_flag second), owner $(new_flag owner)"
db_ctl second view | jq -e '.ShareNewImage' >/dev/null || fail "no new-share notice on the second computer"
db_ctl owner view | jq -e '.ShareNewImage | not' >/dev/null || fail "a new-share notice for the own share"
db_ctl second share tree | jq -e '.NoShareShowVisible | not' >/dev/null || fail "the nothing-shared notice stays"
pass "a network share appears under its computer on the others and on itself"

# Another computer fetches a shared file over the network; a path beside the
# share is refused.
head -c 3000000 /dev/urandom >"$DB_WORK/shared/sub/big.bin"
oip=$(db_ctl second status | jq -r --arg id "$oid" '.Computers[] | select(.PcID == $id) | .Ip')
oport=$(db_ctl second status | jq -r --arg id "$oid" '.Computers[] | select(.PcID == $id) | .Port')
fetch() { ip netns exec "${NET_NS[second]}" "$DB_FETCH" "$oip" "$oport" "$@"; }
fetch "$DB_WORK/shared" "$DB_WORK/shared/sub/big.bin" "$DB_WORK/fetched.bin" ||
  fail "the shared file could not be fetched ($?)"
cmp -s "$DB_WORK/shared/sub/big.bin" "$DB_WORK/fetched.bin" || fail "the fetched file differs"
fetch "$DB_WORK/mine" "$DB_WORK/mine/x" "$DB_WORK/nothing" && fail "an unshared folder was served"
pass "a shared file travels to another computer byte for byte; an unshared folder is refused"

# Fifty requesters each ask for a full archive (128 files of 128 KiB) at
# once: they take turns for the owner's memory, a file that finds no room
# soon is fetched by itself, every requester ends with every file, and the
# owner's peak stays far below the 1.6 GB fifty archives and their files add up to.
mkdir -p "$DB_WORK/shared/pack"
head -c 16777216 /dev/urandom | split -b 131072 -a 3 -d - "$DB_WORK/shared/pack/p"
mapfile -t packed < <(find "$DB_WORK/shared/pack" -type f | sort)
rss_kib() { awk -v k="$2" '$1 == k":" { print $2 }' "/proc/$1/status"; }
rss_before=$(rss_kib "${DB_PIDS[owner]}" VmRSS)
for i in $(seq 1 50); do
  fetch "$DB_WORK/shared" --pack "$DB_WORK/req$i" "${packed[@]}" >"$DB_WORK/req$i.out" 2>&1 &
  fetchers[i]=$!
done
busy=0
for i in $(seq 1 50); do
  wait "${fetchers[i]}"
  case $? in
    0) [ "$(sums "$DB_WORK/shared/pack")" = "$(sums "$DB_WORK/req$i/pack")" ] ||
      fail "requester $i misses files: $(cat "$DB_WORK/req$i.out")" ;;
    2) busy=$((busy + 1)) ;;
    *) fail "requester $i failed: $(cat "$DB_WORK/req$i.out")" ;;
  esac
done
peak=$(($(rss_kib "${DB_PIDS[owner]}" VmHWM) / 1024))
singles=$(awk '{ s += $4 } END { print s + 0 }' "$DB_WORK"/req*.out)
echo "fifty archive requests: owner at $((rss_before / 1024)) MiB before, peak $peak MiB; $busy busy, $singles files fetched by themselves"
[ -n "${DB_UNDER_TSAN:-}" ] || [ "$peak" -lt 600 ] || fail "the owner peaked at $peak MiB"
rm -rf "$DB_WORK"/req*
pass "fifty archive requests at once: each gets every file or the busy answer (peak $peak MiB)"

db_ctl owner share add "$DB_WORK/mine" --local >/dev/null || fail "share add --local"
wait_until 10 lists owner "My Computer" "$DB_WORK/mine" || fail "the local share is not under My Computer"
sleep 2
not_lists owner "$oid" "$DB_WORK/mine" || fail "the local share was announced to its own computer"
not_lists second "$oid" "$DB_WORK/mine" || fail "the local share was announced to another computer"
pass "a local share shows only under My Computer on its own computer"

db_start_in late headless
wait_until 40 connected late || fail "the late computer did not join"
wait_until 15 lists late "$oid" "$DB_WORK/shared" || fail "the late computer did not learn of the shares: $(db_ctl late share tree)"
lists late "$oid" "$DB_WORK/file.txt" || fail "the late computer misses the shared file"
pass "a computer that comes online later learns of the existing shares"

db_ctl owner share remove "$DB_WORK/shared" >/dev/null || fail "share remove"
db_ctl owner share remove "$DB_WORK/shared" 2>/dev/null && fail "a share was removed twice"
for h in second late; do
  wait_until 10 not_lists "$h" "$oid" "$DB_WORK/shared" || fail "$h still lists the removed share"
done
lists second "$oid" "$DB_WORK/file.txt" || fail "the other share went as well"
db_ctl owner share remove "$DB_WORK/file.txt" >/dev/null || fail "share remove of the file"
wait_until 10 root_hidden second "$oid" ||
  fail "the owner's root stays visible without shares"
pass "removed shares disappear, and a computer without shares is hidden"

db_ctl owner exit >/dev/null
wait_exit "${DB_PIDS[owner]}" 5 || fail "the owner did not exit"
unset 'DB_PIDS[owner]'
db_start_in owner headless
wait_until 20 own_shares_are owner 1 ||
  fail "the shares were not kept: $(db_ctl owner share list)"
wait_until 10 lists owner "My Computer" "$DB_WORK/mine" || fail "the local share is not shown after a restart"
pass "shares are kept across a restart"
