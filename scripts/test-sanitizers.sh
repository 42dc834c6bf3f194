#!/usr/bin/env bash
# Builds Brevant Backup with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ (or $BUILD_DIR) and runs every test under them. A use after free, a buffer
# overrun, a leak of our own or any undefined behaviour fails the test it happens in.
# Leaks inside Qt and the system libraries are left out by .ci/lsan.supp.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-build-asan}
source "$ROOT/scripts/sanitizer-options.sh"
source "$ROOT/scripts/test-jobs.sh"
bash scripts/install-deps.sh
BUILD_DIR=$BUILD_DIR bash scripts/build-sanitizers.sh
cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$TEST_JOBS" --timeout 900 "$@"
