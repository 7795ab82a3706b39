#!/usr/bin/env python3
"""Spells every quoted #include so that it names exactly one file.

The include path has three roots, and a header is named from the one it lives under:
  platform/<Stand-in>/X.h   ->  "Stand-in/X.h"       (as "Foundation/Value.h")
  common/<folder>/X.h       ->  "folder/X.h"         (as "core/Debug.h")
  anything else             ->  its path from the top of the tree ("Sessions/Views/X.h")
and a header in the includer's own folder is named by its file name alone.

  rewrite-includes.py            rewrites the includes that break these rules, in place
  rewrite-includes.py --check    changes nothing; lists them and exits 1 if there are any

An include is rewritten only when it breaks a rule, so running the script twice changes
nothing the second time. The file an include meant is the one of that path the tree holds
nearest to the includer (its own folder, then the folder the include's path starts beside).
"""

import argparse
import os
import re
import subprocess
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# (folder under the top, the prefix its headers are named without), most specific first.
ROOTS = [("platform", "platform/"), ("common", "common/"), ("", "")]
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".mm")
INCLUDE = re.compile(r'^(\s*#\s*include\s*")([^"]+)(".*)$')


def source_files():
    """Tracked and new (not ignored) source files, as paths from the top."""
    out = subprocess.run(
        ["git", "-C", TOP, "ls-files", "--cached", "--others", "--exclude-standard"],
        check=True, capture_output=True, text=True).stdout
    return sorted({p for p in out.splitlines()
                   if p.endswith(SOURCE_SUFFIXES) and os.path.isfile(os.path.join(TOP, p))})


def root_dirs():
    return [os.path.join(TOP, folder) if folder else TOP for folder, _ in ROOTS]


def spelling(target, includer):
    """The name the rules give `target` (a path from the top) when `includer` includes it."""
    if os.path.dirname(target) == os.path.dirname(includer):
        return os.path.basename(target)
    for _, prefix in ROOTS:
        if target.startswith(prefix):
            return target[len(prefix):]
    return target


def problem(name, includer):
    """Why `name` included from `includer` breaks the rules, or None if it names one file."""
    here = os.path.dirname(os.path.join(TOP, includer))
    if name.startswith("."):
        return "names a file relative to its own folder"
    if "/" not in name:
        if os.path.isfile(os.path.join(here, name)):
            return None
        return "names no file in its own folder"
    if any(os.path.samefile(here, d) for d in root_dirs()):
        local = False
    else:
        local = os.path.isfile(os.path.join(here, name))
    found = {os.path.realpath(os.path.join(d, name)) for d in root_dirs()
             if os.path.isfile(os.path.join(d, name))}
    if local:
        return "names a file relative to its own folder"
    if not found:
        return "names no file"
    if len(found) > 1:
        return "names %d files" % len(found)
    return None


def intended(name, includer, files):
    """The file (a path from the top) that `name` meant, or None when the tree does not say."""
    here = os.path.dirname(includer)
    direct = os.path.normpath(os.path.join(here, name))
    if direct in files:
        return direct
    tail = os.path.normpath(name).lstrip("./")
    matches = [f for f in files if f == tail or f.endswith("/" + tail)]
    if len(matches) <= 1:
        return matches[0] if matches else None

    # Several files end with that path: take the one nearest the includer, folder by folder,
    # then the one whose counterpart folder the includer sits in (tests/X for X).
    def nearness(f):
        a, b = f.split("/"), includer.split("/")
        if b[0] == "tests":
            b = b[1:]
        common = 0
        while common < min(len(a), len(b)) and a[common] == b[common]:
            common += 1
        return common

    best = max(nearness(f) for f in matches)
    nearest = [f for f in matches if nearness(f) == best]
    return nearest[0] if len(nearest) == 1 else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="change nothing; fail if an include names no file or more than one")
    args = parser.parse_args()

    files = source_files()
    known = set(files)
    faults = []
    changed = 0
    for path in files:
        full = os.path.join(TOP, path)
        with open(full, encoding="utf-8", errors="surrogateescape") as f:
            lines = f.read().split("\n")
        dirty = False
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            name = m.group(2)
            why = problem(name, path)
            if why is None:
                continue
            target = None if args.check else intended(name, path, known)
            if target is None:
                faults.append('%s:%d: "%s" %s' % (path, number, name, why))
                continue
            new_name = spelling(target, path)
            if problem(new_name, path) is not None:
                faults.append('%s:%d: "%s" %s' % (path, number, name, why))
                continue
            lines[number - 1] = m.group(1) + new_name + m.group(3)
            dirty = True
        if dirty:
            with open(full, "w", encoding="utf-8", errors="surrogateescape") as f:
                f.write("\n".join(lines))
            changed += 1

    for fault in faults:
        print(fault, file=sys.stderr)
    if not args.check:
        print("rewrote includes in %d files" % changed)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
