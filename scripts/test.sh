#!/usr/bin/env bash
# Installs what is missing, builds Zorva HQ with its tests and runs the whole
# suite. Each GUI test runs on a private Xvfb display that it starts and
# stops itself; the mail tests start their own servers on loopback
# addresses (127.0.0.x) and stop them. Needs root for the mail servers'
# ports 993 and 587 (it uses sudo for apt only).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

# The test build points the site host at a loopback name, so no test ever
# reaches outside the machine.
cmake -S . -B build-test -G Ninja -DZORVA_SITE_HOST=zorva.localhost
cmake --build build-test -j "$(jobs_count)"
ctest --test-dir build-test --output-on-failure -j "$(jobs_count)" "$@"
