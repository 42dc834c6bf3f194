#!/usr/bin/env bash
# Configures and builds Brevant Backup into build/ (or $BUILD_DIR), the benchmarks in
# bench/ included so they keep building (the tests do not run them).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVANT_BUILD_BENCH=ON "$@" >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
