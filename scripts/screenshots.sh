#!/usr/bin/env bash
# Pictures of the windows, for a person to look at: an instance with windows
# on a virtual display and two headless peers, each in its own network
# namespace. The windowed one sends a folder, shares a folder, downloads
# from a peer and receives from the other; then every page, the dialogs, the
# log windows, the pop-up, the network dialogs, three notice pages, the
# download explorer with a search result, the download-to dialog and the
# preview window with each kind of page, the uninstall survey and the upgrade offer are
# written as PNG files.
#
# Beside each picture, FILE.png.txt holds the texts the window shows; the
# run ends by checking that they speak the window's language only (names,
# paths, units and numbers aside) and names every line that does not.
#
# Usage (as root): scripts/screenshots.sh [OUTDIR]   (default: screenshots/)
#                  scripts/screenshots.sh --check OUTDIR LOCALE
# SHOT_LANG is the windowed instance's locale (default zh_CN.UTF-8; with
# en_US.UTF-8 the windows are English). SHOT_DOC=1 with English also
# refreshes the README's pictures in doc/.
set -euo pipefail
cd "$(dirname "$0")/.."
# The texts of every picture (FILE.png.txt) in the window's language only.
check_language() {  # DIR LOCALE
  # Names and paths this script made, and the samples' own contents, may be in
  # either language; so may units, numbers, addresses and the product's name.
  names='中文|我的台式机|项目 资料|公开 资料|图片|会议记录|计划|预算|设计|资料|照片|文档|报表|日志|音乐|下载|共享|项目|需要更快的传输|希望支持手机'
  latin='Dovecote Bridge|[Oo]ffice(\.example\.org)?|laptop|team|PC|IP|ID|TCP|UDP|UPnP|[KMGT]?B(/s)?|N/A|English|user@mail\.example|https?://[^ ]*|[A-Z0-9]{8}|[^ ]*\.[a-z0-9]{2,4}\b'
  samples='Quarterly report|Sales grew in every region this quarter\.|The Harbour Band|First Light|Morning|North|Region|start|listening on|connection from|share .* opened|files sent|server|release|report|morning|harbour|sales|photo|docs|music|track|handbook|readme|backup|downloads|in-office|in-ui|log'
  offending=$(for f in "$1"/*.png.txt; do
    while IFS= read -r line; do
      rest=$(printf '%s' "$line" | sed -E "s#[^ ]*[/\\][^ ]*##g; s#$names##g")
      if [ "$2" = "${2#zh}" ]; then
        printf '%s' "$rest" | grep -qP '[\x{3000}-\x{9fff}\x{ff00}-\x{ffef}]' && echo "$(basename "$f"): $line"
      else
        rest=$(printf '%s' "$rest" | sed -E "s#$samples##g; s#$latin##g")
        printf '%s' "$rest" | grep -qE '[A-Za-z]{2,}' && echo "$(basename "$f"): $line"
      fi
    done <"$f"
  done || true)
  if [ -n "$offending" ]; then
    echo "texts in the other language:" >&2
    echo "$offending" >&2
    return 1
  fi
  echo "every window speaks one language"
}

# --check DIR LOCALE checks pictures already made.
if [ "${1:-}" = --check ]; then
  check_language "$2" "$3"
  exit
fi
OUT=$(realpath -m "${1:-screenshots}")
mkdir -p "$OUT"
bash scripts/setup.sh --desktop
# BUILD_DIR names an existing build to use instead (a sanitizer build, say).
if [ -z "${BUILD_DIR:-}" ]; then
  bash scripts/build.sh build -DDB_BUILD_TESTS=OFF >/dev/null
  BUILD_DIR=build
fi
# A sanitizer build leaves out the system libraries' own leaks, as the tests do.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
DB_BIN=$PWD/$BUILD_DIR/app/dovecotebridge
DB_CTL=$PWD/$BUILD_DIR/app/dovecotebridge-ctl
source tests/e2e/lib.sh
source tests/e2e/netns.sh
set +e
net_require
net_init
net_host ui 1
net_host office 2
net_host laptop 3

start_xvfb || fail "Xvfb did not start"

step() { echo "== $*"; }

# The peers first, so one of them is master; then the window.
db_start_in office headless
db_start_in laptop headless
wait_until 20 connected office || fail "office is not connected"
LANG=${SHOT_LANG:-zh_CN.UTF-8} LC_ALL= LC_MESSAGES= db_start_in ui
wait_until 40 connected ui || fail "the windowed instance did not join"
wait_until 40 connected laptop || fail "laptop did not join"
db_ctl office set-name "office" >/dev/null
db_ctl laptop set-name "laptop" >/dev/null
db_ctl ui set-name "我的台式机" >/dev/null
office=$(field office PcID)
ui=$(field ui PcID)

step "a receive folder on each computer"
for h in office ui; do
  mkdir -p "$DB_WORK/in-$h"
  db_ctl "$h" receive-root add "$DB_WORK/in-$h" >/dev/null || fail "receive-root add on $h"
done

step "the window sends a folder to office"
src="$DB_WORK/项目 资料"
mkdir -p "$src/图片" "$src/docs"
for i in $(seq 1 40); do head -c $((i * 20000)) /dev/urandom >"$src/图片/photo-$i.jpg"; done
for i in $(seq 1 30); do echo "report $i" >"$src/docs/report-$i.txt"; done
dest="$office:$DB_WORK/in-office"
wait_until 20 sh -c "XDG_DATA_HOME='$DB_WORK/ui' '$DB_CTL' send roots | jq -e '.Roots[] | select(.ID == \"$dest\") | .IsOnline' >/dev/null" ||
  fail "the window does not see office's receive folder"
db_ctl ui send add "$dest" "$src" >/dev/null || fail "send add"
mkdir -p "$DB_WORK/backup"
db_ctl ui send add "$DB_WORK/backup" "$src/docs" >/dev/null || fail "send add to a local folder"
db_ctl ui send wait "$dest" "$src" --timeout 120 >/dev/null || fail "the send did not finish"

step "office shares a folder; the window shares one; the window downloads"
pub="$DB_WORK/公开 资料"
mkdir -p "$pub/music"
for i in $(seq 1 12); do head -c 300000 /dev/urandom >"$pub/music/track-$i.mp3"; done
head -c 2000000 /dev/urandom >"$pub/handbook.pdf"
db_ctl office share add "$pub" >/dev/null || fail "office share add"
mine="$DB_WORK/shared-by-me"
mkdir -p "$mine"
echo hi >"$mine/readme.txt"
db_ctl ui share add "$mine" >/dev/null || fail "share add"
db_ctl ui share add "$mine/readme.txt" --local >/dev/null || fail "share add --local"
wait_until 30 sh -c "XDG_DATA_HOME='$DB_WORK/ui' '$DB_CTL' share tree | jq -e '.Roots[] | select(.ID == \"$office\") | .Shares | length > 0' >/dev/null" ||
  fail "the window does not see office's share"
db_ctl ui download add "$office" "$pub" "$DB_WORK/downloads/公开 资料" --folder >/dev/null ||
  fail "download add"
db_ctl ui download wait "$office" "$pub" --timeout 120 >/dev/null || fail "the download did not finish"

step "laptop sends a file to the window"
echo "minutes" >"$DB_WORK/会议记录.txt"
udest="$ui:$DB_WORK/in-ui"
wait_until 20 sh -c "XDG_DATA_HOME='$DB_WORK/laptop' '$DB_CTL' send roots | jq -e '.Roots[] | select(.ID == \"$udest\") | .IsOnline' >/dev/null" ||
  fail "laptop does not see the window's receive folder"
db_ctl laptop send add "$udest" "$DB_WORK/会议记录.txt" >/dev/null || fail "laptop send add"
db_ctl laptop send wait "$udest" "$DB_WORK/会议记录.txt" --timeout 60 >/dev/null || fail "laptop send"

step "pictures"
shot() { db_ctl ui window "$@" >/dev/null || fail "window $*"; }
# The sending page with a transfer under way: a slow send of a large file.
head -c 30000000 /dev/urandom >"$src/docs/archive.bin"
db_ctl ui send limit 500 KB >/dev/null || fail "send limit"
db_ctl ui send start "$dest" "$src" >/dev/null 2>&1 || true
wait_until 30 sh -c "XDG_DATA_HOME='$DB_WORK/ui' '$DB_CTL' send item '$dest' '$src' | jq -e '.StatusCode == \"Sending\"' >/dev/null" ||
  echo "(the send did not get under way; the picture shows it as it is)"
shot page 0
shot shot "$OUT/1-send-page.png"
shot page 1
shot shot "$OUT/2-share-page.png"
shot page 2
shot shot "$OUT/3-receive-page.png"
shot dialog send "$OUT/4-send-dialog.png"
shot dialog send-sources "$OUT/5-send-dialog-sources.png"
shot dialog schedule "$OUT/6-schedule-dialog.png"
shot dialog share "$OUT/7-share-selection.png"
shot dialog send-speed "$OUT/8-send-speed.png"
shot dialog down-speed "$OUT/9-download-speed.png"
shot dialog send-log "$OUT/10-send-log.png"
shot dialog down-log "$OUT/11-download-log.png"
shot dialog popup "$OUT/12-popup.png"
shot dialog local "$OUT/13-my-pc-options.png"
shot dialog network-status "$OUT/14-network-status.png"
shot dialog network-mycomputer "$OUT/15-network-my-computer.png"
shot dialog join "$OUT/16-join-group.png"
shot dialog signup "$OUT/17-sign-up-group.png"
shot dialog connect "$OUT/18-connect-computer.png"
shot dialog my-sockets "$OUT/19-connect-my-sockets.png"
shot dialog old-versions "$OUT/20-old-versions.png"
shot dialog settings "$OUT/33-settings.png"
shot page 0
shot notice CannotConn office.example.org 8585
shot shot "$OUT/21-notice-cannot-connect.png"
shot notice GroupNotExist team
shot shot "$OUT/22-notice-group-not-exist.png"
shot notice UpgradeAllComputers
shot shot "$OUT/23-notice-old-versions.png"
shot notice None
shot dialog explorer "$OUT/24-explorer-search.png"
shot dialog restore "$OUT/25-download-to.png"
shot dialog preview-picture "$OUT/26-preview-picture.png"
shot dialog preview-text "$OUT/27-preview-text.png"
shot dialog preview-excel "$OUT/28-preview-excel.png"
shot dialog preview-archive "$OUT/29-preview-archive.png"
shot dialog preview-music "$OUT/30-preview-music.png"
shot dialog survey "$OUT/31-uninstall-survey.png"
shot dialog upgrade "$OUT/32-upgrade.png"
db_ctl ui send limit off >/dev/null
ls -1 "$OUT"
db_ctl ui exit >/dev/null 2>&1

step "one language per window"
check_language "$OUT" "${SHOT_LANG:-zh_CN.UTF-8}" || exit 1
if [ "${SHOT_DOC:-}" = 1 ] && [ "${SHOT_LANG:-}" != "${SHOT_LANG#en}" ]; then
  cp "$OUT/1-send-page.png" doc/send-page.png
  cp "$OUT/2-share-page.png" doc/share-page.png
  cp "$OUT/24-explorer-search.png" doc/share-explorer.png
  cp "$OUT/14-network-status.png" doc/network-status.png
  echo "refreshed doc/send-page.png, doc/share-page.png, doc/share-explorer.png, doc/network-status.png"
fi
