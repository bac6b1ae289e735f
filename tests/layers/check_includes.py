#!/usr/bin/env python3
"""Checks that the program's includes follow its layers.

Usage: check_includes.py SOURCE-DIR

Each folder of src/ is one library (its CMakeLists.txt makes it), and a
library links only the libraries below it. Every include of the program's
own headers is written from src/ ("mail/wire/linechannel.h"), so the
folder of an included header names its library. This check fails when a
unit includes a header of a library its own does not link (an include up
a layer, or across to a sibling), when a header of src/ is included by
its bare name, or when two units include each other.
"""
import os
import re
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else '.')
src = os.path.join(root, 'src')
include_re = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
target_re = re.compile(r'add_(?:library|executable)\(\s*([\w-]+)')
link_re = re.compile(r'target_link_libraries\(\s*([\w-]+)([^)]*)\)', re.S)

# Libraries, their folders and what each links.
folder_of, links = {}, {}
for d, _, files in os.walk(src):
    if 'CMakeLists.txt' not in files:
        continue
    text = open(os.path.join(d, 'CMakeLists.txt'), encoding='utf-8').read()
    for name in target_re.findall(text):
        folder_of[name] = os.path.relpath(d, src)
        links.setdefault(name, set())
    for name, rest in link_re.findall(text):
        links.setdefault(name, set()).update(
            w for w in rest.split() if w.startswith('zorva'))
library_of = {}
for name, folder in folder_of.items():
    library_of.setdefault(folder, name)   # the folder's library, not its executable


def reachable(name, seen=None):
    seen = set() if seen is None else seen
    for dep in links.get(name, ()):
        if dep not in seen:
            seen.add(dep)
            reachable(dep, seen)
    return seen


headers = set()
units = []
for d, _, files in os.walk(src):
    for f in files:
        rel = os.path.relpath(os.path.join(d, f), src)
        if f.endswith('.h') or f.endswith('.h.in'):
            headers.add(rel[:-3] if f.endswith('.in') else rel)
        if f.endswith(('.h', '.cpp', '.h.in')):
            units.append(rel)
bare = {os.path.basename(h): h for h in headers}

faults = []
graph = {}
for unit in units:
    folder = os.path.dirname(unit)
    own = library_of.get(folder)
    allowed = {folder} | {folder_of[l] for l in reachable(own) if l in folder_of}
    text = open(os.path.join(src, unit), encoding='utf-8').read()
    for bracket, inc in include_re.findall(text):
        if inc in headers:
            if bracket != '"':
                faults.append(f'{unit}: <{inc}> is the program\'s own header: include it in quotes')
            if os.path.dirname(inc) not in allowed:
                faults.append(f'{unit}: includes {inc}, of a library {own} does not link')
            graph.setdefault(os.path.splitext(unit)[0], set()).add(os.path.splitext(inc)[0])
        elif inc in bare:
            faults.append(f'{unit}: includes "{inc}" by its bare name; write "{bare[inc]}"')

# Two units include each other (a unit is a header with its source file).
for a, deps in graph.items():
    for b in deps:
        if b != a and a in graph.get(b, ()) and a < b:
            faults.append(f'{a} and {b} include each other')

for fault in faults:
    print(fault)
if not faults:
    print(f'check_includes: {len(units)} files of src/ follow their layers')
sys.exit(1 if faults else 0)
