#!/usr/bin/env python3
"""check-standalone.py — compiles sources and headers one by one, as the unity build never does.

The unity build puts a whole target into one translation unit, so a file that forgets an
include still compiles when an earlier file of its target brought it in. This check parses
each chosen file alone (-fsyntax-only, no precompiled header, no sanitizer) with the flags of
the target that owns it, read from the build folder's compile_commands.json:

  check-standalone.py <build folder> [--all | --commits N [--max-files M] | FILE...] [-j JOBS]

By default it checks the files changed by the last N commits (20) that still exist, at most
--max-files of them (60, newest change first), which keeps the run short enough for every
CI run; --all checks every source and header.
"""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

SOURCE_SUFFIXES = (".cpp", ".cc", ".cxx")
HEADER_SUFFIXES = (".h", ".hpp")
CHECKED_FOLDERS = ("src/", "tests/", "bench/", "fuzz/")
UNITY_INCLUDE = re.compile(r'^#include "(.+)"\s*$')


def owned_flags(entry):
    """The entry's compiler and flags without its output, input, precompiled header and sanitizers."""
    words = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    kept = [words[0]]
    skip = 0
    for i, word in enumerate(words[1:], start=1):
        if skip:
            skip -= 1
            continue
        if word in ("-o", "-c"):
            skip = 1
            continue
        if word == "-Xclang" and i + 1 < len(words) and words[i + 1] in ("-include-pch", "-include"):
            skip = 3  # -Xclang -include-pch -Xclang <file>
            continue
        if word.startswith("-fsanitize") or word.startswith("-fno-sanitize") or word == "-Winvalid-pch":
            continue
        if word in ("-g", "-gline-tables-only") or re.fullmatch(r"-O[0-3sgz]?", word):
            continue
        kept.append(word)
    return kept + ["-O0", "-fsyntax-only"]


def map_sources(build, root):
    """Each source file of a unity target, with the flags of its target; and each folder's flags."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    by_source = {}
    by_folder = {}
    for entry in entries:
        path = entry["file"]
        if not os.path.isabs(path):
            path = os.path.join(entry["directory"], path)
        flags = owned_flags(entry)
        members = []
        if "/Unity/unity_" in path:
            with open(path, encoding="utf-8") as f:
                members = [m.group(1) for m in map(UNITY_INCLUDE.match, f) if m]
        elif not path.startswith(build):
            members = [path]
        for member in members:
            rel = os.path.relpath(member, root)
            by_source.setdefault(rel, flags)
            by_folder.setdefault(os.path.dirname(rel), flags)
    return by_source, by_folder


def changed_files(root, commits):
    """The files of the last commits, newest change first."""
    out = subprocess.run(["git", "-C", root, "log", f"-n{commits}", "--name-only", "--format="],
                         capture_output=True, text=True, check=False).stdout
    return list(dict.fromkeys(line for line in out.splitlines() if line))


def all_files(root):
    found = []
    for folder in CHECKED_FOLDERS:
        for base, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                found.append(os.path.relpath(os.path.join(base, name), root))
    return sorted(found)


def check_one(root, rel, flags):
    path = os.path.join(root, rel)
    if rel.endswith(HEADER_SUFFIXES):
        command = flags + ["-x", "c++", "-"]
        stdin = f'#include "{path}"\n'
    else:
        command = flags + [path]
        stdin = None
    done = subprocess.run(command, input=stdin, capture_output=True, text=True, check=False)
    return rel, done.returncode, done.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--all", action="store_true")
    parser.add_argument("--commits", type=int, default=20)
    parser.add_argument("--max-files", type=int, default=60)
    parser.add_argument("files", nargs="*", help="files to check, relative to the repository")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 2)
    args = parser.parse_intermixed_args()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.abspath(args.build)
    by_source, by_folder = map_sources(build, root)

    if args.all:
        files = all_files(root)
    elif args.files:
        files = args.files
    else:
        files = changed_files(root, args.commits)
    work = []
    for rel in files:
        if not rel.startswith(CHECKED_FOLDERS) or not os.path.exists(os.path.join(root, rel)):
            continue
        if rel.endswith(SOURCE_SUFFIXES) and rel in by_source:
            work.append((rel, by_source[rel]))
        elif rel.endswith(HEADER_SUFFIXES) and os.path.dirname(rel) in by_folder:
            work.append((rel, by_folder[os.path.dirname(rel)]))

    if not args.all and not args.files:
        work = work[:args.max_files]

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for rel, code, errors in pool.map(lambda item: check_one(root, *item), work):
            if code != 0:
                failed += 1
                print(f"{rel}: does not compile on its own\n{errors}", end="" if errors.endswith("\n") else "\n")
    print(f"check-standalone: {len(work)} files, {failed} do not compile on their own")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
