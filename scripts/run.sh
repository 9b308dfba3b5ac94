#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program: with windows when a
# display is there, headless otherwise. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --desktop
bash scripts/build.sh build -DDB_BUILD_TESTS=OFF
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ $# -eq 0 ]; then
  set -- headless
fi
exec build/app/dovecotebridge "$@"
