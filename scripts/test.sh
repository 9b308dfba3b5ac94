#!/usr/bin/env bash
# Installs what is missing and runs every pass, each in its own build tree:
#   asan     - the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan     - the headless engine's suite with ThreadSanitizer
#   release  - the optimised program users run, with the multi-computer tests
#              whose behaviour depends on the build (previews, web endpoints,
#              a send and a download)
#   fuzz     - every fuzz target with libFuzzer for a bounded time (clang):
#              what peers and files feed us about a minute each, the rest less
# Every pass runs even when an earlier one failed; the script then fails
# naming each pass that did. Warnings fail the build. Arguments go to ctest.
# DB_TEST_PASSES="asan tsan release fuzz" chooses passes.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1
PASSES=${DB_TEST_PASSES:-"asan tsan release fuzz"}
JOBS=$(nproc)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp}

asan() {
  BUILD_TYPE=Debug bash scripts/build.sh build-test -DDB_SANITIZE=ON -DDB_BUILD_TESTS=ON \
    -DDB_WERROR=ON &&
    (cd build-test && ctest --output-on-failure --parallel "$JOBS" --timeout 600 "$@")
}
tsan() {
  BUILD_TYPE=Debug bash scripts/build.sh build-tsan -DDB_SANITIZE=thread -DDB_WITH_QT=OFF \
    -DDB_BUILD_TESTS=ON -DDB_WERROR=ON &&
    (cd build-tsan && ctest --output-on-failure --parallel "$JOBS" --timeout 600 "$@")
}
release() {
  # Only what those tests run: the unit tests ran in the sanitizer builds.
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDB_BUILD_TESTS=ON \
    -DDB_WERROR=ON >/dev/null &&
    cmake --build build-release --parallel "$JOBS" --target dovecotebridge dovecotebridge-ctl \
      dovecotebridge-reader db-preview-fixtures db-web-recorder db-hold-conns &&
    (cd build-release && ctest --output-on-failure --timeout 900 \
      -R '^e2e\.(preview|web|send|download)$' "$@")
}
fuzz() {
  SECONDS=45 TARGETS="archivestream listing framing envelope datagram grouplist settings" \
    bash bench/fuzz.sh &&
    SECONDS=10 TARGETS="picture office xls archive exe music replies service" bash bench/fuzz.sh
}

failed=()
for p in $PASSES; do
  echo "==== pass: $p"
  started=$SECONDS
  if "$p" "$@"; then
    echo "==== pass $p: passed in $((SECONDS - started)) s"
  else
    echo "==== pass $p: FAILED after $((SECONDS - started)) s"
    failed+=("$p")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED passes: ${failed[*]}" >&2
  exit 1
fi
echo "all passes passed: $PASSES"
