#!/usr/bin/env bash
# The window's responsiveness goal, on a release build: while 10,000 small
# files are received (501 rows on the receiving page), the event loop never
# stalls for more than 100 ms. Prints the longest stall of each round.
# Usage (as root): bench/window_responsiveness.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --desktop
bash scripts/build.sh build -DDB_BUILD_TESTS=OFF >/dev/null
for round in $(seq 1 "${1:-3}"); do
  echo "round $round:"
  DB_STALL_LIMIT_MS=${DB_STALL_LIMIT_MS:-100} bash tests/e2e/window_load_test.sh \
    build/app/dovecotebridge build/app/dovecotebridge-ctl 2>&1 | grep -E "^10,000|FAIL|^ok"
done
