#!/usr/bin/env bash
# Installs what is missing, builds Zorva HQ into build-run/ (a directory of
# its own, configured without tests and benchmarks, which no other command
# reuses) and starts it, handing it the arguments given.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}"
cmake -S . -B build-run -G Ninja -DZORVA_BUILD_TESTS=OFF -DZORVA_BUILD_BENCH=OFF
cmake --build build-run -j "$(jobs_count)"
exec ./build-run/src/app/zorva-hq "$@"
