#!/usr/bin/env bash
# Usage: tests/packaging/reproducible.sh [WORKDIR]
#
# Builds the Debian package of this source tree twice, each time as
# scripts/build-deb.sh builds it (dpkg-buildpackage on a copy of the tree),
# and the two builds differ in everything the result must not depend on:
#
#   build       directory                              umask  TZ                LANG         jobs
#   first       WORKDIR/a                              022    UTC               C.UTF-8      2
#   second      WORKDIR/second/build/in/a/longer/path  077    Pacific/Auckland  de_DE.UTF-8  nproc
#
# and they run one after the other, so at different times. ccache is off, so
# both compile every file. Then every .deb of the first build must equal
# the second's byte for byte (cmp); where one does not, diffoscope shows
# where they differ. Every directory in the package must be 0755 in both.
#
# Not part of the suite (it builds the program twice from scratch); run it
# before closing a change to the build or the packaging. WORKDIR (default: a
# new directory under /tmp) is left in place with both builds' outputs and
# logs. Exit status 0 when the builds are identical.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
. "$src/scripts/deps.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${REPRODUCIBLE_PACKAGES[@]}"

work=${1:-$(mktemp -d /tmp/zorva-reproducible-XXXXXX)}
mkdir -p "$work"
work=$(cd "$work" && pwd)
first=$work/a
second=$work/second/build/in/a/longer/path

# German in UTF-8 without touching the system's locales: compiled into a
# directory of our own when the system has not generated it.
locpath=()
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  mkdir -p "$work/locales"
  localedef -i de_DE -f UTF-8 "$work/locales/de_DE.UTF-8"
  locpath=(LOCPATH="$work/locales")
fi

echo "reproducible.sh: first build in $first (umask 022, TZ=UTC, LANG=C.UTF-8, 2 jobs)"
(umask 022 && env -u LC_ALL CCACHE_DISABLE=1 TZ=UTC LANG=C.UTF-8 DEB_BUILD_OPTIONS=parallel=2 \
   "$src/scripts/build-deb.sh" "$first")
echo "reproducible.sh: second build in $second (umask 077, TZ=Pacific/Auckland, LANG=de_DE.UTF-8, $(nproc) jobs)"
(umask 077 && env -u LC_ALL "${locpath[@]}" CCACHE_DISABLE=1 TZ=Pacific/Auckland LANG=de_DE.UTF-8 \
   DEB_BUILD_OPTIONS=parallel="$(nproc)" "$src/scripts/build-deb.sh" "$second")

status=0
compared=0
for deb in "$first"/*.deb; do
  name=$(basename "$deb")
  compared=$((compared + 1))
  if [ ! -f "$second/$name" ]; then
    echo "reproducible.sh: $name: only the first build made it"
    status=1
  elif cmp -s "$deb" "$second/$name"; then
    echo "reproducible.sh: $name: identical ($(stat -c %s "$deb") bytes, sha256 $(sha256sum <"$deb" | cut -c1-16)...)"
  else
    echo "reproducible.sh: $name: DIFFERENT; diffoscope:"
    diffoscope --text - "$deb" "$second/$name" | head -n 200 || true
    status=1
  fi
  for build in "$first" "$second"; do
    if dpkg-deb --contents "$build/$name" | awk '$6 ~ /\/$/ && $1 != "drwxr-xr-x" { print; bad = 1 } END { exit bad }'; then
      :
    else
      echo "reproducible.sh: $name of $build has directories that are not 0755 (above)"
      status=1
    fi
  done
done
if [ "$compared" -eq 0 ]; then
  echo "reproducible.sh: the first build made no .deb"
  status=1
fi
[ "$status" -eq 0 ] && echo "reproducible.sh: both builds gave the same $compared packages, byte for byte"
exit "$status"
