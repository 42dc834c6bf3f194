#!/usr/bin/env bash
# Configures and builds Brevant Backup into build/ (or $BUILD_DIR), the benchmarks in
# bench/ included so they keep building (the tests do not run them).
# A unity build (cmake/Unity.cmake) with line tables only (-g1): a crash report still names
# file and line, at a fraction of the compile time of full debug information.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
# The programs are linked with lld where it is installed: a fraction of the time of the
# default linker for the same programs.
source scripts/linker.sh
source scripts/build-jobs.sh
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVANT_BUILD_BENCH=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS="$FAST_LINKER" -DCMAKE_SHARED_LINKER_FLAGS="$FAST_LINKER" \
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 "$@" >/dev/null
cmake --build "$BUILD_DIR" --parallel "$BUILD_JOBS"
