#!/usr/bin/env bash
# Usage: scripts/build-deb.sh [--reuse] OUTDIR
#
# Builds the Debian source and binary packages of this source tree as Debian
# builds them, `dpkg-buildpackage -us -uc` (unsigned), in a copy of the tree
# made under OUTDIR. dpkg-buildpackage writes its results beside the tree it
# builds, in its parent directory; building a copy puts them into OUTDIR and
# nothing into the tree or the directory around it. OUTDIR then holds the
# source package (zorva-hq_<version>.dsc and .tar.xz),
# zorva-hq_<version>_<arch>.deb, its debug symbols'
# zorva-hq-dbgsym_<version>_<arch>.deb, the .buildinfo and the .changes,
# and build.log; the copy is removed after a successful build.
#
# The copy holds what git tracks in the working tree as it is now, plus new
# files git does not ignore (outside a git checkout: every file but the
# build directories). ZORVA_SITE_HOST in the environment is passed on to
# debian/rules; DEB_BUILD_OPTIONS too (without parallel=N in it, the build
# uses every core).
#
# --reuse: keep the package already in OUTDIR when it was built from the
# same files, with the same installed packages and the same site host. The
# build is reproducible, so that package is the one a new build would make.
set -euo pipefail

reuse=0
if [ "${1:-}" = "--reuse" ]; then
  reuse=1
  shift
fi
if [ $# -ne 1 ]; then
  echo "usage: $0 [--reuse] OUTDIR" >&2
  exit 2
fi
src=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "$1")
case "$out/" in
  "$src"/*)
    # Inside the tree only in a directory that the copy leaves out, so that
    # it does not copy itself: one git ignores, or without git a build
    # directory at the top.
    if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
      # The slash asks about a directory, which the build*/ rule ignores
      # whether or not it exists yet (a fresh clone has none).
      if ! git -C "$src" check-ignore -q "$out/"; then
        echo "$0: $out is inside the source tree and not ignored by git" >&2
        exit 2
      fi
    else
      case "${out#"$src"/}" in
        build*) ;;
        *) echo "$0: $out is inside the source tree and not a build*/ directory at its top" >&2
           exit 2 ;;
      esac
    fi ;;
esac

mkdir -p "$out"

# One build at a time in OUTDIR; the lock goes with the process.
exec 8>"$out/.lock"
flock 8

list=$(mktemp)
trap 'rm -f "$list"' EXIT
if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
  git -C "$src" ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$src/$f" ] && printf '%s\0' "$f"; done >"$list"
else
  (cd "$src" && find . -path ./.git -prune -o -path './build*' -prune -o -path './obj-*' -prune \
     -o \( -type f -o -type l \) -printf '%P\0') >"$list"
fi

# What the package is made from: the files (names, modes, contents), the
# installed packages and the site host.
stamp=$(
  {
    tar -C "$src" --null -T "$list" --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner -cf -
    dpkg-query -W -f='${binary:Package} ${Version}\n'
    echo "ZORVA_SITE_HOST=${ZORVA_SITE_HOST:-}"
  } | sha256sum | cut -d' ' -f1
)
if [ "$reuse" -eq 1 ] && [ -f "$out/stamp" ] && [ "$(cat "$out/stamp")" = "$stamp" ] &&
   ls "$out"/zorva-hq_*.deb "$out"/zorva-hq_*.changes >/dev/null 2>&1; then
  echo "build-deb.sh: $out holds the package of these sources already"
  exit 0
fi

rm -rf "$out/zorva-hq" "$out/stamp" "$out/build.log"
rm -f "$out"/zorva-hq_* "$out"/zorva-hq-dbgsym_*
mkdir "$out/zorva-hq"
tar -C "$src" --null -T "$list" -cf - | tar -C "$out/zorva-hq" -xpf -

jobs=()
case " ${DEB_BUILD_OPTIONS:-} " in
  *" parallel="*) ;;
  *) jobs=(-j"$(nproc 2>/dev/null || echo 2)") ;;
esac
if ! (cd "$out/zorva-hq" && dpkg-buildpackage -us -uc "${jobs[@]}") >"$out/build.log" 2>&1; then
  tail -n 40 "$out/build.log" >&2
  echo "build-deb.sh: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
  exit 1
fi
rm -rf "$out/zorva-hq"
echo "$stamp" >"$out/stamp"
ls "$out"/zorva-hq_*.deb
