#!/usr/bin/env bash
# A backup to a local folder: 50,000 files of 100 bytes (FILES, SIZE) sent
# by the program to a destination on the same computer, against `cp -a`
# and `rsync -a` on the same folders. Each is timed twice: the first copy to
# an empty destination, and a second run over the unchanged folder (the
# program's resend, rsync's second pass; cp copies everything again).
# Prints the medians of ROUNDS runs (default 3) and the ratios (their
# time / ours: above 1 means the program is faster).
# Needs root (the instance runs in a network namespace of its own, so it
# announces itself to nobody). Usage: [ROUNDS=N] [FILES=N] bench/local_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${ROUNDS:-3}
FILES=${FILES:-50000}
SIZE=${SIZE:-100}
bash scripts/setup.sh --bench
bash scripts/build.sh build-bench -DDB_BUILD_TESTS=OFF -DDB_WITH_QT=OFF >/dev/null
BIN=$PWD/build-bench/app/dovecotebridge
CTL=$PWD/build-bench/app/dovecotebridge-ctl

source bench/lib.sh
bench_workdir localbench $((FILES * 3 * 8 + 65536))
bench_pair dbl 10.216.0

echo "making $FILES files of $SIZE bytes ..."
src="$WORK/src/small"
mkdir -p "$src"
# 100 folders, as a real tree has them.
per=$(((FILES + 99) / 100))
head -c $((FILES * SIZE)) /dev/urandom | split -b "$SIZE" -a 6 -d - "$WORK/src/f"
i=0
for f in "$WORK"/src/f*; do
  d="$src/d$((i / per))"
  [ $((i % per)) -eq 0 ] && mkdir -p "$d"
  mv "$f" "$d/"
  i=$((i + 1))
done

start a "$A"
wait_for 30 connected a || { echo "the instance did not start" >&2; exit 1; }
idle() { ctl a send item "$1" "$src" 2>/dev/null | jq -e '.IsSending | not' >/dev/null; }
# Polled every 20 ms: a resend of an unchanged folder takes well under a second.
wait_idle() { until idle "$1"; do sleep 0.02; done; }

program_round() {  # -> "first second"
  local dest="$WORK/dst-program" t0 t1 t2 t3
  rm -rf "$dest" && mkdir -p "$dest"
  t0=$(now)
  ctl a send add "$dest" "$src" >/dev/null
  wait_idle "$dest"
  t1=$(now)
  diff -rq "$src" "$dest/small" >/dev/null || { echo "the program's copy differs" >&2; exit 1; }
  t2=$(now)
  ctl a send start "$dest" "$src" >/dev/null
  wait_idle "$dest"
  t3=$(now)
  ctl a send remove "$dest" "$src" >/dev/null
  echo "$(elapsed "$t0" "$t1") $(elapsed "$t2" "$t3")"
}
tool_round() {  # cp|rsync -> "first second"
  local dest="$WORK/dst-$1" t0 t1 t2
  rm -rf "$dest" && mkdir -p "$dest"
  local cmd=(cp -a "$src" "$dest/")
  [ "$1" = rsync ] && cmd=(rsync -a "$src" "$dest/")
  t0=$(now)
  "${cmd[@]}"
  t1=$(now)
  "${cmd[@]}"
  t2=$(now)
  echo "$(elapsed "$t0" "$t1") $(elapsed "$t1" "$t2")"
}

declare -A first second
for tool in program cp rsync; do first[$tool]=""; second[$tool]=""; done
for r in $(seq 1 "$ROUNDS"); do
  for tool in program cp rsync; do
    sync
    if [ $tool = program ]; then read -r f s < <(program_round); else read -r f s < <(tool_round $tool); fi
    first[$tool]+="$f"$'\n'
    second[$tool]+="$s"$'\n'
  done
  echo "round $r done"
done

m() { printf '%s' "$1" | grep . | median; }
printf '\n%d files of %d bytes to a local folder (median of %d)\n' "$FILES" "$SIZE" "$ROUNDS"
printf '%-10s %12s %12s\n' tool "first (s)" "second (s)"
for tool in program cp rsync; do
  printf '%-10s %12.3f %12.3f\n' "$tool" "$(m "${first[$tool]}")" "$(m "${second[$tool]}")"
done
pf=$(m "${first[program]}")
ps=$(m "${second[program]}")
printf '\nratios (their time / ours)\n'
for tool in cp rsync; do
  printf '%-10s first %.2fx   second %.2fx\n' "$tool" \
    "$(awk -v a="$(m "${first[$tool]}")" -v b="$pf" 'BEGIN { print a / b }')" \
    "$(awk -v a="$(m "${second[$tool]}")" -v b="$ps" 'BEGIN { print a / b }')"
done
echo "peak memory of the instance: $(hwm "$PID_a") MB"
