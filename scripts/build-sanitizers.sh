#!/usr/bin/env bash
# Builds Brevant Backup with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ (or $BUILD_DIR). scripts/test-sanitizers.sh runs the tests of this build.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-build-asan}
SANITIZE="-fsanitize=address,undefined"
# shellcheck source=scripts/sanitizer-options.sh
source "$ROOT/scripts/sanitizer-options.sh"
# shellcheck source=scripts/linker.sh
source "$ROOT/scripts/linker.sh"
# shellcheck source=scripts/build-jobs.sh
source "$ROOT/scripts/build-jobs.sh"

# The test discovery runs the test programs while building, so the options are set first.
# -Og with line tables only (-g1): the checks are the same as in an optimised build and
# every report names file and line, at a third of the compile time of -O2 -g.
# A unity build, as scripts/build.sh.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVANT_BUILD_BENCH=OFF \
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-Og -g1 -DNDEBUG" -DBREVANT_TEST_FLAGS="" -DBREVANT_TEST_TIMEOUT=900 \
  -DCMAKE_CXX_FLAGS="$SANITIZE -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="$SANITIZE $FAST_LINKER" -DCMAKE_SHARED_LINKER_FLAGS="$SANITIZE $FAST_LINKER" >/dev/null
cmake --build "$BUILD_DIR" --parallel "$BUILD_JOBS"
