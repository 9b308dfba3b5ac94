#!/usr/bin/env bash
# Installs what is missing, builds the test tree with AddressSanitizer and
# UndefinedBehaviorSanitizer and the headless engine with ThreadSanitizer, and
# runs every test in both.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_TYPE=Debug bash scripts/build.sh build-test -DDB_SANITIZE=ON -DDB_BUILD_TESTS=ON
BUILD_TYPE=Debug bash scripts/build.sh build-tsan -DDB_SANITIZE=thread -DDB_WITH_QT=OFF \
  -DDB_BUILD_TESTS=ON
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp}
(cd build-test && ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@")
(cd build-tsan && ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@")
