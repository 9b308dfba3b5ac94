#!/usr/bin/env bash
# Looking into another computer's shared files before fetching them: a
# preview of each kind through ctl share preview (a picture fitted into the
# asked size, the first page of a document, a corner of a sheet, the top of
# an archive, the head of a text, a program's version and icon, music tags),
# an unshared path refused; then two files and a folder picked from inside
# the share are downloaded.
DB_BIN=$1
DB_CTL=$2
DB_FIXTURES=$3
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/netns.sh"
net_require
net_init
net_host owner 1
net_host viewer 2

db_start_in owner headless
wait_until 20 connected owner || fail "the owner is not connected"
db_start_in viewer headless
wait_until 40 connected viewer || fail "the viewer did not join"
oid=$(field owner PcID)

pub="$DB_WORK/pub"
"$DB_FIXTURES" "$pub/kinds" || fail "fixtures"
mkdir -p "$pub/docs/sub"
echo "a note" >"$pub/docs/sub/note.txt"
head -c 300000 /dev/urandom >"$pub/docs/data.bin"
db_ctl owner share add "$pub" >/dev/null || fail "share add"
wait_until 20 eval "db_ctl viewer share tree | jq -e --arg p '$pub' '.Roots[].Shares[] | select(.Path == \$p)' >/dev/null" ||
  fail "the viewer does not see the share"

k="$pub/kinds"
preview() { db_ctl viewer share preview "$oid" "$@"; }

out="$DB_WORK/pic.jpg"
j=$(preview "$k/photo.JPG" --size 400x400 --out "$out") || fail "picture preview"
[ "$(json_field "$j" Kind)" = picture ] && [ "$(json_field "$j" Made)" = true ] || fail "picture: $j"
[ "$(head -c 3 "$out" | od -An -tx1 | tr -d ' ')" = ffd8ff ] || fail "the picture is not a JPEG"
[ "$(json_field "$j" Bytes)" = "$(stat -c %s "$out")" ] || fail "the picture's size: $j"
pass "a picture arrives as a JPEG thumbnail"

j=$(preview "$k/report.docx") || fail "word preview"
[ "$(json_field "$j" Text)" = $'First page text\r\nMore on page one' ] || fail "word: $j"
j=$(preview "$k/sheet.xlsx") || fail "xlsx preview"
printf '%s' "$j" | jq -e '.Columns == 5 and (.Rows | length) == 30 and .Rows[29][4] == "R30C5"' >/dev/null ||
  fail "xlsx: $j"
j=$(preview "$k/old.xls") || fail "xls preview"
printf '%s' "$j" | jq -e '.Columns == 5 and (.Rows | length) == 30 and .Rows[0][1] == "100"' >/dev/null ||
  fail "xls: $j"
pass "a document shows its first page, a sheet its top-left 5 x 30 cells"

for a in files.zip files.rar; do
  j=$(preview "$k/$a") || fail "$a preview"
  printf '%s' "$j" | jq -e '[.Entries[] | [.Name, .IsFolder]] == [["a.txt", false], ["dir", true]]' \
    >/dev/null || fail "$a: $j"
done
pass "an archive lists its top-level entries"

out="$DB_WORK/head.txt"
j=$(preview "$k/notes.log" --out "$out") || fail "text preview"
[ "$(stat -c %s "$out")" = 1024 ] && [ "$(json_field "$j" IsText)" = true ] || fail "text: $j"
j=$(preview "$k/blob.dat") || fail "binary preview"
[ "$(json_field "$j" IsText)" = false ] || fail "machine data shown as text: $j"
pass "a large text sends its first 1024 bytes; machine data is not shown as text"

out="$DB_WORK/icon.ico"
j=$(preview "$k/setup.exe" --out "$out") || fail "program preview"
printf '%s' "$j" | jq -e '.FileVersion == "3.1.4" and .Description == "Bridge Setup" and .Made' \
  >/dev/null || fail "program: $j"
[ "$(head -c 4 "$out" | od -An -tx1 | tr -d ' ')" = 00000100 ] || fail "the icon is not an icon file"
j=$(preview "$k/song.mp3") || fail "music preview"
printf '%s' "$j" | jq -e '.Title == "Morning" and .Artist == "The Band" and .Year == "1999"' \
  >/dev/null || fail "mp3 (ID3v1): $j"
j=$(preview "$k/newer.mp3") || fail "music preview"
printf '%s' "$j" | jq -e '.Title == "Evening" and .AlbumTitle == "Last Light"' >/dev/null ||
  fail "mp3 (ID3v2): $j"
pass "a program shows its version and icon, music its tags"

j=$(db_ctl owner share preview "My Computer" "$k/song.mp3") || fail "a preview of an own share"
[ "$(json_field "$j" Title)" = Morning ] || fail "own share: $j"
db_ctl owner share preview "My Computer" "$DB_WORK/owner.log" 2>/dev/null &&
  fail "an unshared path of this computer was previewed"
pass "this computer's own shares preview without a connection"

preview "$DB_WORK/fixtures-elsewhere.txt" 2>/dev/null && fail "an unshared path was previewed"
preview "$k/../../secret" 2>/dev/null && fail "a path out of the share was previewed"
pass "paths outside the share are refused"

# ---- two files and a folder picked from inside the share
got="$DB_WORK/got"
mkdir -p "$got"
for p in "$k/setup.exe" "$pub/docs/data.bin"; do
  db_ctl viewer download add "$oid" "$p" "$got/$(basename "$p")" --file >/dev/null || fail "add $p"
done
db_ctl viewer download add "$oid" "$pub/docs/sub" "$got/sub" --folder >/dev/null || fail "add sub"
for p in "$k/setup.exe" "$pub/docs/data.bin" "$pub/docs/sub"; do
  db_ctl viewer download wait "$oid" "$p" --timeout 120 >/dev/null || fail "download of $p"
done
cmp "$got/setup.exe" "$k/setup.exe" && cmp "$got/data.bin" "$pub/docs/data.bin" &&
  cmp "$got/sub/note.txt" "$pub/docs/sub/note.txt" || fail "a picked item differs"
pass "two files and a folder picked from inside a share arrive whole"
