#!/usr/bin/env bash
# Installs what is missing, builds Zorva HQ and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}"
cmake -S . -B build -G Ninja -DZORVA_BUILD_TESTS=OFF -DZORVA_BUILD_BENCH=OFF
cmake --build build -j "$(jobs_count)"
exec ./build/src/app/zorva-hq "$@"
