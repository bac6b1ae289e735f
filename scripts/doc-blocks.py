#!/usr/bin/python3
"""doc-blocks.py: the command blocks of the README and docs/, run as written.

  scripts/doc-blocks.py list                   every ```sh block, numbered, with file and line
  scripts/doc-blocks.py run [options] N...     runs blocks N... in a fresh clone

`run` clones the repository's HEAD (commit first: only what is committed is
tried) into a new directory under /tmp, the way a newcomer starts, and runs
the chosen blocks there in the order given, each with `bash -e -o pipefail`
from the top of that clone, so a later block finds what an earlier one
made (run a page's blocks in their order). A block fails when one of its
commands fails. Options:

  --timeout S     a block still running after S seconds is stopped and
                  counts as passed (for blocks that start the program, whose
                  window stays open); default: no time limit
  --display       runs the blocks on a private Xvfb display
                  (tests/support/with-xvfb.sh), for blocks that open windows
  --keep          keeps the clone (its path is printed)

Run as root on a machine without sudo, a block's `sudo` runs its command
directly (a shim on PATH), as it would for a user whom sudo lets run it.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

PAGES = ["README.md", "docs/building.md", "docs/testing.md", "docs/benchmarks.md",
         "docs/packaging.md", "docs/architecture.md"]


def top_dir():
    return os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def blocks(top):
    found = []
    for page in PAGES:
        path = os.path.join(top, page)
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
        i = 0
        while i < len(lines):
            if lines[i].strip() == "```sh":
                start = i + 1
                j = start
                while j < len(lines) and lines[j].strip() != "```":
                    j += 1
                found.append((page, start + 1, "\n".join(lines[start:j])))
                i = j
            i += 1
    return found


def sudo_shim(work):
    """A `sudo` that runs its command, for root on a machine without sudo."""
    if os.geteuid() != 0 or shutil.which("sudo"):
        return None
    shim = os.path.join(work, "shim")
    os.makedirs(shim)
    with open(os.path.join(shim, "sudo"), "w") as f:
        f.write('#!/bin/sh\n[ "$1" = "--" ] && shift\nexec "$@"\n')
    os.chmod(os.path.join(shim, "sudo"), 0o755)
    return shim


def run(top, numbers, timeout, display, keep):
    every = blocks(top)
    work = tempfile.mkdtemp(prefix="zorva-docblocks-")
    clone = os.path.join(work, "zorva-hq")
    subprocess.run(["git", "clone", "-q", top, clone], check=True)
    env = dict(os.environ)
    shim = sudo_shim(work)
    if shim:
        env["PATH"] = shim + os.pathsep + env["PATH"]
    failed = 0
    for n in numbers:
        page, line, text = every[n - 1]
        print(f"=== block {n}: {page}:{line}", flush=True)
        print(text, flush=True)
        command = ["bash", "-e", "-o", "pipefail", "-c", text]
        if display:
            command = [os.path.join(clone, "tests/support/with-xvfb.sh")] + command
        proc = subprocess.Popen(command, cwd=clone, env=env, start_new_session=True)
        try:
            status = proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGTERM)
            try:
                proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
            print(f"=== block {n}: still running after {timeout} s, stopped: PASS", flush=True)
            continue
        verdict = "PASS" if status == 0 else f"FAIL (status {status})"
        failed += status != 0
        print(f"=== block {n}: {verdict}", flush=True)
    if keep:
        print(f"clone kept in {clone}")
    else:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


def main(argv):
    top = top_dir()
    if len(argv) >= 1 and argv[0] == "list":
        for n, (page, line, text) in enumerate(blocks(top), 1):
            print(f"--- {n}: {page}:{line}")
            print(text)
        return 0
    if len(argv) >= 1 and argv[0] == "run":
        args = argv[1:]
        timeout, display, keep, numbers = None, False, False, []
        while args:
            a = args.pop(0)
            if a == "--timeout":
                timeout = float(args.pop(0))
            elif a == "--display":
                display = True
            elif a == "--keep":
                keep = True
            elif re.fullmatch(r"\d+", a):
                numbers.append(int(a))
            else:
                sys.exit(__doc__)
        count = len(blocks(top))
        if not numbers or any(n < 1 or n > count for n in numbers):
            sys.exit(f"doc-blocks.py: give block numbers from 1 to {count} (see `list`)")
        return run(top, numbers, timeout, display, keep)
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
