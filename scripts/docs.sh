#!/usr/bin/env bash
# The README's table of dovecotebridge-ctl commands is made from
# doc/ctl-commands.md, the one list that `dovecotebridge-ctl help`, its man
# page and its bash completion are made from too.
# Usage: scripts/docs.sh          rewrites the README's table
#        scripts/docs.sh --check  exits 1 when the README differs
set -euo pipefail
cd "$(dirname "$0")/.."
begin='  <!-- BEGIN ctl-commands: made from doc/ctl-commands.md by scripts/docs.sh -->'
end='  <!-- END ctl-commands -->'
made=$(mktemp)
trap 'rm -f "$made"' EXIT
awk -v begin="$begin" -v end="$end" -v table=doc/ctl-commands.md '
  $0 == begin { print; while ((getline line < table) > 0) print "  " line; skipping = 1; next }
  $0 == end { skipping = 0 }
  !skipping { print }
' README.md >"$made"
if [ "${1:-}" = --check ]; then
  if ! cmp -s "$made" README.md; then
    echo "README.md's command table differs from doc/ctl-commands.md: run scripts/docs.sh" >&2
    diff -u README.md "$made" | head -20 >&2
    exit 1
  fi
  exit 0
fi
cp "$made" README.md
