#!/usr/bin/env bash
# Installs what is missing, builds Zorva HQ with its tests and runs the whole
# suite twice: plainly (build-test/), then built with the sanitizers
# (build-asan/). Each GUI test runs on a private Xvfb display that it starts and
# stops itself; the mail tests start their own servers on loopback
# addresses (127.0.0.x) and stop them. Needs root for the mail servers'
# ports 993 and 587: run by anyone else, it starts itself again through
# sudo (as deps.sh does for apt-get), so a root shell needs no sudo at all.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
  exec sudo -- "$(cd "$(dirname "$0")" && pwd)/$(basename "$0")" "$@"
fi
cd "$(dirname "$0")/.."

# One suite at a time on this machine: the mail servers listen on fixed
# loopback addresses and ports (tests/mail/servers/loopback.txt), and a
# second run's servers would collide with the first's or answer its tests.
# A second test.sh waits here until the first is done; the lock goes with
# the process, however it ends.
lock=/tmp/zorva-mailtests.lock
exec 9>>"$lock"
if ! flock -n 9; then
  echo "test.sh: another test run holds $lock; waiting until it is done"
  flock 9
  echo "test.sh: the other test run is done; starting"
fi

. scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

# The test build points the site host at a loopback name, so no test ever
# reaches outside the machine. tst_package of both passes checks the one
# Debian package in build-package/: the package is built with Debian's own
# flags whatever the pass, so the second pass reuses what the first built
# (scripts/build-deb.sh --reuse) instead of building the same bytes again.
status=0
package_dir="$PWD/build-package"
cmake -S . -B build-test -G Ninja -DZORVA_SITE_HOST=zorva.localhost -DZORVA_PACKAGE_DIR="$package_dir"
cmake --build build-test -j "$(jobs_count)"
ctest --test-dir build-test --output-on-failure -j "$(jobs_count)" "$@" || status=1

# Second pass: the same suite built with AddressSanitizer (with its leak
# check) and UndefinedBehaviorSanitizer, in build-asan/, with the run-time
# options and Qt/Chromium leak suppressions of tests/sanitizers/. It runs
# even when the first pass failed, so one run reports both. The benchmarks
# are left out of this build: they are not tests.
cmake -S . -B build-asan -G Ninja -DZORVA_SITE_HOST=zorva.localhost -DZORVA_SANITIZE=ON -DZORVA_BUILD_BENCH=OFF \
  -DZORVA_PACKAGE_DIR="$package_dir"
cmake --build build-asan -j "$(jobs_count)"
(
  . tests/sanitizers/options.sh
  ctest --test-dir build-asan --output-on-failure -j "$(jobs_count)" "$@"
) || status=1

[ "$status" -eq 0 ] && echo "test.sh: both passes (plain and sanitized) passed"
exit "$status"
