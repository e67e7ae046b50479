#!/usr/bin/env python3
"""Exports a compound file with boxmorn and checks the tree it wrote against
what olefile, an independent reader, finds in the same file.

usage: olefile_witness.py BOXMORN INPUT.cfb [-s]
"""
import os
import subprocess
import sys
import tempfile

import olefile


def safe(name_bytes):
    return b"_" + name_bytes if name_bytes in (b".", b"..") else name_bytes


def storage_name(name):
    return safe(name.encode("utf-8", "surrogatepass").replace(b"/", b"_"))


def stream_name(name, skip_first):
    if skip_first:
        name = name[1:]
    raw = name.encode("utf-8")
    return safe(bytes(b if b >= 0x20 and b != 0x2F else 0x5F for b in raw))


class Directory:
    """One output directory while names are given: which element holds each
    name, and the elements that a plain copy in enumeration order would lose."""

    def __init__(self, name):
        self.name = name
        self.streams = []  # [name, contents]
        self.subdirectories = []
        self.holders = {}
        self.losers = []  # (wanted name, stream or Directory)


def expected_tree(ole, skip_first):
    """Path (bytes, relative to the root directory) to contents, or None for a
    directory. A stream replaces an earlier stream of its name, which moves to
    NAME~2 (or ~3...); a stream or storage that finds its name taken by the
    other kind moves instead; storages of one name, and a storage with an empty
    name and its parent, share a directory."""
    root = Directory(b"")

    def visit(entry, directory, names):
        for kid in entry.kids:  # olefile keeps kids in sibling-tree order
            if kid.entry_type == olefile.STGTY_STORAGE:
                name = storage_name(kid.name)
                holder = directory.holders.get(name)
                if not name:
                    target = directory
                elif holder and isinstance(holder, Directory):
                    target = holder
                else:
                    target = Directory(name)
                    directory.subdirectories.append(target)
                    if holder:
                        directory.losers.append((name, target))
                    else:
                        directory.holders[name] = target
                visit(kid, target, names + [kid.name])
            elif kid.entry_type == olefile.STGTY_STREAM:
                name = stream_name(kid.name, skip_first)
                stream = [name, ole.openstream(names + [kid.name]).read()]
                directory.streams.append(stream)
                holder = directory.holders.get(name)
                if not name or isinstance(holder, Directory):
                    directory.losers.append((name, stream))
                    continue
                if holder:
                    directory.losers.append((name, holder))
                directory.holders[name] = stream

    def give_names(directory):
        next_suffix = {}
        for wanted, loser in directory.losers:
            suffix = next_suffix.get(wanted, 2)
            while wanted + b"~%d" % suffix in directory.holders:
                suffix += 1
            next_suffix[wanted] = suffix + 1
            name = wanted + b"~%d" % suffix
            directory.holders[name] = loser
            if isinstance(loser, Directory):
                loser.name = name
            else:
                loser[0] = name
        for child in directory.subdirectories:
            give_names(child)

    def flatten(directory, path, tree):
        tree[path] = None
        for name, contents in directory.streams:
            tree[os.path.join(path, name)] = contents
        for child in directory.subdirectories:
            flatten(child, os.path.join(path, child.name), tree)
        return tree

    visit(ole.root, root, [])
    give_names(root)
    return flatten(root, b"", {})


def written_tree(top):
    tree = {}
    for directory, dirs, files in os.walk(top):
        relative = os.path.relpath(directory, top)
        relative = b"" if relative == b"." else relative
        tree[relative] = None
        for name in files:
            with open(os.path.join(directory, name), "rb") as stream:
                tree[os.path.join(relative, name)] = stream.read()
    return tree


def main():
    boxmorn, source = sys.argv[1], sys.argv[2]
    options = sys.argv[3:]
    expected = expected_tree(olefile.OleFileIO(source), "-s" in options)
    with tempfile.TemporaryDirectory() as scratch:
        run = subprocess.run([boxmorn, source, "-o", scratch] + options, capture_output=True)
        if run.returncode != 0 or run.stdout or run.stderr:
            sys.exit(f"boxmorn: status {run.returncode}, output {run.stdout!r} {run.stderr!r}")
        root = os.fsencode(os.path.join(scratch, os.path.splitext(os.path.basename(source))[0]))
        written = written_tree(root)
    if written != expected:
        for path in sorted(set(written) | set(expected)):
            if written.get(path, "missing") != expected.get(path, "missing"):
                print(f"{path!r}: written {str(written.get(path, 'missing'))[:60]}, expected {str(expected.get(path, 'missing'))[:60]}")
        sys.exit(1)
    print(f"{len(expected)} entries match")


if __name__ == "__main__":
    main()
