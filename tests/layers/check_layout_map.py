#!/usr/bin/python3
"""Holds the layout map of docs/architecture.md to the files of the tree.

Usage: check_layout_map.py SOURCE-DIR

The map is the first ``` block after the heading "## Layout of the source
tree". A line whose name starts within its first 16 columns is an entry: a
folder when the name ends in "/", otherwise a file of the nearest folder
above it with less indentation; a line indented further continues the
description above it. A name may hold one brace group, "name.{h,cpp}",
for a header and its source.

Every file of the folders REQUIRED must be named exactly once; every name
anywhere in the map must be a tracked file, or a folder holding one. The
files are those git tracks; without git (an exported tree) every file
under SOURCE-DIR is taken, build folders and caches left out.
"""

import os
import re
import subprocess
import sys

REQUIRED = ("src/", "tests/support/", "tests/mail/servers/")
ENTRY_COLUMNS = 16
HEADING = "## Layout of the source tree"


def tree_files(top):
    try:
        out = subprocess.run(["git", "-C", top, "ls-files", "-z"], check=True,
                             capture_output=True).stdout
        files = [f for f in out.decode().split("\0") if f]
        if files:
            return set(files)
    except (OSError, subprocess.CalledProcessError):
        pass
    files = set()
    for root, dirs, names in os.walk(top):
        rel = os.path.relpath(root, top)
        dirs[:] = [d for d in dirs if not (rel == "." and (d == "build" or d.startswith("build-") or d == ".git"))
                   and d != "__pycache__"]
        for n in names:
            files.add(os.path.normpath(os.path.join(rel, n)))
    return files


def map_lines(text):
    lines = text.split("\n")
    try:
        start = lines.index(HEADING)
    except ValueError:
        sys.exit(f"check_layout_map: no heading {HEADING!r} in docs/architecture.md")
    fence = [i for i in range(start, len(lines)) if lines[i].startswith("```")]
    if len(fence) < 2:
        sys.exit("check_layout_map: no map block after the heading")
    return [(n + 1, lines[n]) for n in range(fence[0] + 1, fence[1])]


def expand(name):
    m = re.fullmatch(r"([^{}]*)\{([^{}]+)\}([^{}]*)", name)
    if not m:
        if "{" in name or "}" in name:
            return None
        return [name]
    return [m.group(1) + part + m.group(3) for part in m.group(2).split(",")]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    top = sys.argv[1]
    with open(os.path.join(top, "docs", "architecture.md"), encoding="utf-8") as f:
        block = map_lines(f.read())
    files = tree_files(top)
    folders = {os.path.dirname(f) + "/" for f in files}
    for f in list(folders):
        while f.count("/") > 1:
            f = f[: f[:-1].rfind("/") + 1]
            folders.add(f)

    problems = []
    named = {}          # path -> first line naming it
    stack = []          # (indent, folder path ending in /)
    for lineno, line in block:
        if not line.strip():
            continue
        indent = len(line) - len(line.lstrip(" "))
        if indent >= ENTRY_COLUMNS:
            continue    # description, continued
        if indent % 2:
            problems.append(f"line {lineno}: an entry's indentation must be even: {line.strip()}")
            continue
        name = line.split()[0]
        while stack and stack[-1][0] >= indent:
            stack.pop()
        if stack and indent != stack[-1][0] + 2:
            problems.append(f"line {lineno}: {name} is indented {indent}, its folder "
                            f"{stack[-1][1]} {stack[-1][0]}")
            continue
        if not stack and indent:
            problems.append(f"line {lineno}: {name} is indented but under no folder")
            continue
        parent = stack[-1][1] if stack else ""
        is_folder = name.endswith("/")
        parts = [name] if is_folder else expand(name)
        if parts is None:
            problems.append(f"line {lineno}: cannot read the name {name}")
            continue
        for part in parts:
            path = parent + part
            if path not in (folders if is_folder else files):
                kind = "folder" if is_folder else "file"
                problems.append(f"line {lineno}: {path} is no {kind} of the tree")
            if path in named:
                problems.append(f"line {lineno}: {path} named twice (first on line {named[path]})")
            named.setdefault(path, lineno)
        if is_folder:
            stack.append((indent, parent + name))

    for path in sorted(files):
        if path.startswith(REQUIRED) and path not in named:
            problems.append(f"{path} is missing from the map")

    for p in problems:
        print(p)
    if problems:
        print(f"check_layout_map: {len(problems)} problem(s) in the map of docs/architecture.md")
        return 1
    print(f"check_layout_map: the map names {len(named)} files and folders; "
          f"every file of {', '.join(REQUIRED)} once")
    return 0


if __name__ == "__main__":
    sys.exit(main())
