#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

The layers, bottom to top: base, dvi, services, gui, frame. A file of a layer
may include its own layer and those below. tools/ stands apart: it includes
no layer, and no layer includes it. Tests and their drivers may reach any
layer, so tests/ is not checked.

usage: check_layers.py [ROOT]   (ROOT defaults to the source tree of this file)
"""
import os
import re
import sys

LAYERS = ["base", "dvi", "services", "gui", "frame"]
RANK = {name: i for i, name in enumerate(LAYERS)}
SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(relpath):
    """The layer a repository-relative path belongs to, 'tools', or None."""
    parts = relpath.split("/")
    if parts[0] in RANK or parts[0] == "tools":
        return parts[0]
    return None


def forbidden(own, included):
    if own is None or included is None:
        return False
    if own == "tools" or included == "tools":
        return own != included
    return RANK[included] > RANK[own]


def check_file(root, relpath):
    own = layer_of(relpath)
    problems = []
    with open(os.path.join(root, relpath), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m is None:
                continue
            target = m.group(1)
            included = target.split("/")[0] if "/" in target else None
            if included not in RANK and included != "tools":
                continue
            if forbidden(own, included):
                problems.append(f"{relpath}:{number}: {own}/ must not include {target}")
    return problems


def source_files(root):
    for top in LAYERS + ["tools"]:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames[:] = sorted(d for d in dirnames if not d.startswith("."))
            for name in sorted(filenames):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(dirpath, name), root)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(here))
    problems = []
    for relpath in source_files(root):
        problems += check_file(root, relpath)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) reach a higher layer")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
