#!/usr/bin/env bash
# Installs what is missing, builds the test tree with AddressSanitizer and
# UndefinedBehaviorSanitizer, checks that the engine builds without Qt, and
# runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_TYPE=Debug bash scripts/build.sh build-test -DDB_SANITIZE=ON -DDB_BUILD_TESTS=ON
bash scripts/build.sh build-noqt -DDB_WITH_QT=OFF -DDB_BUILD_TESTS=OFF
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd build-test
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
