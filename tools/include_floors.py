#!/usr/bin/env python3
"""Checks the #include lines of src/ against the floors drawn in docs/ARCHITECTURE.md.

A folder stands on one floor; a file may include files of its own folder and of folders on
lower floors, never of a folder on its floor or above. Two folders never include each other;
no two modules (a file pair x.h and x.cpp) use each other, x.cpp including y.h and y.cpp x.h,
nor do more in a circle; no header comes back to itself through the headers it includes; and
SDL and emscripten headers are included only by the host that is built on them.

Usage: tools/include_floors.py [--src DIR] [--floors FILE]; prints each fault, exit status 1
when there is one.
"""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
FLOOR = re.compile(r'^floor\s+(\d+)\s+(.+?)\s*$')
# System headers that belong to one folder alone, by how their names begin.
OWN_HEADERS = (("SDL", "host/sdl"), ("emscripten", "host/web"))
SOURCES = (".h", ".cpp", ".inc")


def read_floors(path):
    """The folders of the first fenced block of lines "floor N  name name ..."."""
    floors = {}
    with open(path, encoding="utf-8") as doc:
        for line in doc:
            match = FLOOR.match(line)
            if match:
                for name in match.group(2).split():
                    floors[name] = int(match.group(1))
    return floors


def folder_of(path, floors):
    """The deepest folder of the table that holds `path` (relative to src/), or the file."""
    parts = path.split("/")
    for depth in range(len(parts) - 1, 0, -1):
        name = "/".join(parts[:depth])
        if name in floors:
            return name
    return path if path in floors else "/".join(parts[:-1]) or path


def read_includes(src):
    """{file: [(line number, quote, name)]} for every source file under src/."""
    includes = {}
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCES):
                continue
            full = os.path.join(root, name)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            found = []
            with open(full, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if match:
                        found.append((number, match.group(1), match.group(2)))
            includes[rel] = found
    return includes


def module_of(path):
    return os.path.splitext(path)[0]


def find_cycle(graph):
    """One cycle of the graph as a list of nodes, or None."""
    state = {}
    for start in sorted(graph):
        if state.get(start):
            continue
        stack = [(start, iter(sorted(graph.get(start, ()))))]
        state[start] = 1
        path = [start]
        while stack:
            node, children = stack[-1]
            child = next(children, None)
            if child is None:
                state[node] = 2
                stack.pop()
                path.pop()
            elif state.get(child) == 1:
                return path[path.index(child):] + [child]
            elif not state.get(child):
                state[child] = 1
                path.append(child)
                stack.append((child, iter(sorted(graph.get(child, ())))))
    return None


def check(src, floors):
    """The faults, one line each."""
    faults = []
    includes = read_includes(src)
    folders = {}  # (from, to): first place
    modules = {}  # what each module's implementation uses
    headers = {}  # what each header includes
    for path, found in includes.items():
        mine = folder_of(path, floors)
        if mine not in floors:
            faults.append(f"{path}: its folder {mine} stands on no floor of the picture")
            continue
        for number, quote, name in found:
            where = f"{path}:{number}"
            if quote == "<":
                for prefix, owner in OWN_HEADERS:
                    if name.startswith(prefix) and mine != owner:
                        faults.append(f"{where}: <{name}> belongs to {owner} alone")
                continue
            if name not in includes:
                continue  # not one of ours (a generated header, a test's)
            theirs = folder_of(name, floors)
            if theirs not in floors:
                continue  # told once, for the file itself
            if path.endswith(".h"):
                headers.setdefault(path, set()).add(name)
            else:
                modules.setdefault(module_of(path), set()).add(module_of(name))
            if theirs == mine:
                continue
            folders.setdefault((mine, theirs), where)
            if floors[theirs] >= floors[mine]:
                up = "across" if floors[theirs] == floors[mine] else "up"
                faults.append(
                    f"{where}: {mine} (floor {floors[mine]}) includes {name} of {theirs} "
                    f"(floor {floors[theirs]}): {up} the floors")
    for (a, b), where in sorted(folders.items()):
        if a < b and (b, a) in folders:
            faults.append(f"{a} and {b} include each other: {where} and {folders[(b, a)]}")
    for module in modules:
        modules[module].discard(module)
    cycle = find_cycle(modules)
    if cycle:
        faults.append("modules that use each other: " + " -> ".join(cycle))
    cycle = find_cycle(headers)
    if cycle:
        faults.append("headers in a circle: " + " -> ".join(cycle))
    return faults


def main(argv):
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--src", default=os.path.join(here, "src"))
    parser.add_argument("--floors", default=os.path.join(here, "docs", "ARCHITECTURE.md"))
    args = parser.parse_args(argv)
    floors = read_floors(args.floors)
    if not floors:
        print(f"{args.floors}: no floors drawn", file=sys.stderr)
        return 1
    faults = check(args.src, floors)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
