#!/usr/bin/env bash
# Builds Brevant Backup with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ (or $BUILD_DIR) and runs every test under them. A use after free, a buffer
# overrun, a leak of our own or any undefined behaviour fails the test it happens in.
# Leaks inside Qt and the system libraries are left out by .ci/lsan.supp.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-build-asan}
SANITIZE="-fsanitize=address,undefined"

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$ROOT/.ci/lsan.supp:print_suppressions=0"

# The test discovery runs the test programs while building, so the options are set first.
# -Og with line tables only (-g1): the checks are the same as in an optimised build and
# every report names file and line, at a third of the compile time of -O2 -g.
# A unity build, as scripts/build.sh.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVANT_BUILD_BENCH=OFF \
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-Og -g1 -DNDEBUG" -DBREVANT_TEST_FLAGS="" -DBREVANT_TEST_TIMEOUT=900 \
  -DCMAKE_CXX_FLAGS="$SANITIZE -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="$SANITIZE" -DCMAKE_SHARED_LINKER_FLAGS="$SANITIZE" >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 900 "$@"
