#!/usr/bin/env python3
"""Fails when a library's sources include a header of a folder above it.

The folders, lowest first; folders on one line are side by side and may not use each other.
A folder uses only folders on earlier lines. Tests, benchmarks and build trees are not checked.
"""
import os
import re
import sys

LAYERS = [
    ["platform"],
    ["common"],
    ["AudioInputTool", "libAVCapture"],
    ["Utils"],
    ["SessionModel"],
    ["Recording"],
    ["Sessions"],
    ["Application"],
    ["RecordAction", "tools"],
]
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".mm")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(top):
    for index, folders in enumerate(LAYERS):
        if top in folders:
            return index
    return None


def collect_sources(root):
    files = []
    for folders in LAYERS:
        for top in folders:
            for base, _, names in os.walk(os.path.join(root, top)):
                files += [os.path.join(base, n) for n in names if n.endswith(SOURCE_SUFFIXES)]
    return files


def index_by_suffix(root, files):
    """Maps every trailing part of each header's path ("a/b.h", "b.h") to the files it names."""
    table = {}
    for path in files:
        parts = os.path.relpath(path, root).split(os.sep)
        for start in range(len(parts)):
            table.setdefault("/".join(parts[start:]), set()).add(path)
    return table


def resolve(root, table, including, name):
    local = os.path.normpath(os.path.join(os.path.dirname(including), name))
    if os.path.exists(local):
        return [local]
    return sorted(table.get(name, ()))


def top_folder(root, path):
    return os.path.relpath(path, root).split(os.sep)[0]


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    files = collect_sources(root)
    table = index_by_suffix(root, files)
    problems = []
    for path in files:
        own_top = top_folder(root, path)
        own = layer_of(own_top)
        with open(path, encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                targets = resolve(root, table, path, match.group(1))
                if not targets:
                    continue  # a system or generated header
                # A name several folders offer counts as the lowest of them.
                target = min(targets, key=lambda t: layer_of(top_folder(root, t)))
                target_top = top_folder(root, target)
                if target_top != own_top and layer_of(target_top) >= own:
                    problems.append(f"{os.path.relpath(path, root)}:{number}: {own_top} includes "
                                    f"{os.path.relpath(target, root)} ({target_top} is not below it)")
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"{len(problems)} include(s) go up or sideways in the layering", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
