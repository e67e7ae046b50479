#!/usr/bin/env python3
"""Writes export/upper_case_table.inc: the simple upper-case mapping of the
Basic Multilingual Plane, from the Unicode Character Database's
UnicodeData.txt (Debian's unicode-data), as runs of characters that map by
one offset.

Case-insensitive file systems (exFAT, FAT, NTFS) and the compound-file
format itself compare names by such a table of 16-bit characters, so
characters outside the plane, and mappings that would leave it, stay as
they are.

    tools/make-upper-case-table.py [UnicodeData.txt] > export/upper_case_table.inc
"""
import sys

source = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode/UnicodeData.txt"
pairs = []
for line in open(source, encoding="ascii"):
    fields = line.split(";")
    if fields[12]:
        code, upper = int(fields[0], 16), int(fields[12], 16)
        if code < 0x10000 and upper < 0x10000:
            pairs.append((code, upper - code))

# A run: characters first, first + stride, ... last, all moved by delta.
runs = []
for code, delta in pairs:
    if runs:
        first, last, run_delta, stride = runs[-1]
        if run_delta == delta and (stride == 0 or code - last == stride) and code - last in (1, 2):
            runs[-1] = (first, code, delta, code - last)
            continue
    runs.append((code, code, delta, 0))

version = "unknown"
try:
    for line in open(source.replace("UnicodeData.txt", "ReadMe.txt"), encoding="utf-8"):
        if "Version" in line:
            version = line.split("Version")[1].split()[0]
            break
except OSError:
    pass

print("// Made by tools/make-upper-case-table.py from UnicodeData.txt (Unicode %s)." % version)
print("// {first, last, delta, stride}: every stride-th character from first to")
print("// last has its upper case at character + delta.")
for first, last, delta, stride in runs:
    print("{0x%04X, 0x%04X, %d, %d}," % (first, last, delta, max(stride, 1)))
