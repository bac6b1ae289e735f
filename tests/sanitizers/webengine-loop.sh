#!/usr/bin/env bash
# webengine-loop.sh [BUILD-DIR [RUNS [JOBS]]]: runs every test program that
# starts the web engine RUNS times (default 30) in a sanitized build
# (default build-asan/, configured with -DZORVA_SANITIZE=ON), JOBS at once
# (default: the number of cores), with the sanitized pass's run-time
# options, and prints how many runs of each failed. Exits 1 when any run
# failed; the output of each failed run is kept in BUILD-DIR/webengine-loop/.
#
# The leak check at the end of such a program runs while the web engine's
# threads are still winding down, so a fault there shows only once in many
# runs. Run this before closing a change to start-up or shut-down; it is
# not part of every suite run (it takes some minutes).
set -u
cd "$(dirname "$0")/../.."
build=${1:-build-asan}
runs=${2:-30}
jobs=${3:-$(nproc 2>/dev/null || echo 2)}
if ! grep -q '^ZORVA_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "webengine-loop.sh: $build is not a sanitized build (configure it with -DZORVA_SANITIZE=ON)" >&2
  exit 2
fi

# The programs that start the web engine: those linked with it, and those
# that run zorva-hq itself.
programs=()
for name in $(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: \(tst_[a-z_]*\)$/\1/p'); do
  exe=$(find "$build/tests" -type f -name "$name" -perm -u+x | head -n1)
  [ -n "$exe" ] || continue
  if readelf -d "$exe" 2>/dev/null | grep -q 'libQt5WebEngine' ||
     grep -q 'ZORVA_HQ_BINARY\|zorva-hq' "tests/app/$name.cpp" 2>/dev/null; then
    programs+=("$name")
  fi
done
if [ ${#programs[@]} -eq 0 ]; then
  echo "webengine-loop.sh: no web engine test programs found in $build" >&2
  exit 2
fi

logs=$build/webengine-loop
rm -rf "$logs"
mkdir -p "$logs"
. tests/sanitizers/options.sh
export build logs

one_run() { # NAME INDEX
  out=$logs/$1.$2.log
  if ctest --test-dir "$build" -R "^$1\$" --output-on-failure > "$out" 2>&1; then
    rm -f "$out"
    echo "$1 pass"
  else
    echo "$1 FAIL $out"
  fi
}
export -f one_run

echo "webengine-loop.sh: ${programs[*]}: $runs runs each, $jobs at a time"
start=$(date +%s)
for name in "${programs[@]}"; do
  for i in $(seq 1 "$runs"); do echo "$name $i"; done
done | xargs -P "$jobs" -n 2 bash -c 'one_run "$0" "$1"' > "$logs/results.txt"

status=0
for name in "${programs[@]}"; do
  failed=$(grep -c "^$name FAIL" "$logs/results.txt")
  passed=$(grep -c "^$name pass" "$logs/results.txt")
  printf '%-22s %3d runs, %3d failed\n' "$name" $((failed + passed)) "$failed"
  [ "$failed" -eq 0 ] || status=1
done
grep ' FAIL ' "$logs/results.txt" | awk '{ print "  kept: " $3 }'
echo "webengine-loop.sh: $(($(date +%s) - start)) s"
exit "$status"
