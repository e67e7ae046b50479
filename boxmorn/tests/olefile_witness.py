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


def expected_tree(ole, skip_first):
    """Path (bytes, relative to the root directory) to contents, or None for a
    directory; later streams replace earlier ones of the same file name."""
    tree = {b"": None}

    def visit(entry, directory, names):
        for kid in entry.kids:  # olefile keeps kids in sibling-tree order
            if kid.entry_type == olefile.STGTY_STORAGE:
                path = os.path.join(directory, storage_name(kid.name))
                tree[path] = None
                visit(kid, path, names + [kid.name])
            elif kid.entry_type == olefile.STGTY_STREAM:
                file_name = stream_name(kid.name, skip_first)
                if file_name:
                    tree[os.path.join(directory, file_name)] = ole.openstream(names + [kid.name]).read()

    visit(ole.root, b"", [])
    return tree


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
