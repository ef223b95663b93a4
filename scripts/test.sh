#!/usr/bin/env bash
# The test command: installs what is missing, builds (normal and ASan/UBSan trees), starts the
# stand-in ERP, runs every test, then the Windows build under Wine, and stops the stand-in again.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
bash scripts/deps.sh

JOBS=${JOBS:-$(nproc)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSYNC_WERROR=ON >/dev/null
cmake --build build -j "$JOBS"
# Parsers of outside input also run under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSYNC_SANITIZE=ON -DSYNC_WERROR=ON >/dev/null
cmake --build build-asan -j "$JOBS" --target sanitized_tests

STANDIN="$ROOT/scripts/erp-standin"
if [ -x "$STANDIN" ]; then
  "$STANDIN" start
  trap '"$STANDIN" stop' EXIT
  eval "$("$STANDIN" env)"
fi

ctest --test-dir build --output-on-failure -j 2
ctest --test-dir build-asan --output-on-failure -L sanitized
# The Debian package: built, checked with lintian, installed, upgraded and purged.
bash scripts/package-test.sh
# The Windows build: cross-built, then run under Wine against the same stand-in (console, service).
bash scripts/windows-test.sh
