#!/usr/bin/env python3
"""Checks every relative link of the HTML pages below a directory.

Reads each .html file below DIR and every href, src and srcset in it that
is relative (no scheme, not starting with "/" or "//"). A link resolves
against its page's directory after percent-decoding, without its ?query;
its file (or directory) must exist inside DIR, symbolic links followed,
and a #fragment must name an id (or the name of an <a>) in the page it
leads to. A link that ends in "/" must lead to a directory.

Prints every broken link with its page, then one line: the pages read and
the links checked. Exits 0 when none is broken, 1 when some are, 2 when DIR
cannot be read.

Usage: check-links.py DIR
"""
import html
import os
import re
import sys
import urllib.parse

LINK_ATTRIBUTES = ("href", "src")


# A start tag and its attributes, as the HTML tokenizer reads them; text
# cannot hold a tag, since every "<" in it is written as "&lt;". Comments,
# scripts and style sheets are cut out first: what looks like a tag in them
# is not one. A regular expression reads 40 MB of pages in seconds, where
# html.parser takes ten times as long.
HIDDEN = re.compile(r"<!--.*?-->|<(script|style)\b.*?</\1\s*>", re.S | re.I)
TAG = re.compile(r"<([a-zA-Z][^\s/>]*)([^>]*)>")
ATTRIBUTE = re.compile(r"""([^\s"'>/=]+)(?:\s*=\s*("[^"]*"|'[^']*'|[^\s"'=<>`]+))?""")


class Page:
    """The links of a page and the fragments it can be the target of."""

    def __init__(self, text):
        self.links = []
        self.anchors = set()
        for tag in TAG.finditer(HIDDEN.sub("", text)):
            element = tag.group(1).lower()
            for attribute in ATTRIBUTE.finditer(tag.group(2)):
                name, value = attribute.group(1).lower(), attribute.group(2)
                if value is None:
                    continue
                value = html.unescape(value[1:-1] if value[0] in "\"'" else value)
                if name == "id" or (name == "name" and element == "a"):
                    self.anchors.add(value)
                elif name in LINK_ATTRIBUTES:
                    self.links.append(value.strip())
                elif name == "srcset":
                    # "url descriptor, url descriptor"; the URLs of our pages
                    # hold no bare comma.
                    for candidate in value.split(","):
                        words = candidate.split()
                        if words:
                            self.links.append(words[0])


def read_page(path):
    with open(path, "rb") as f:
        return Page(f.read().decode("utf-8", "replace"))


def is_relative(link):
    parts = urllib.parse.urlsplit(link)
    return not parts.scheme and not parts.netloc and not link.startswith("/")


class Checker:
    def __init__(self, root):
        self.root = os.path.realpath(root)
        self.anchors = {}  # real path of a page: its ids and names
        self.broken = []
        self.links = 0

    def anchors_of(self, page):
        if page not in self.anchors:
            try:
                self.anchors[page] = read_page(page).anchors
            except OSError:
                self.anchors[page] = set()
        return self.anchors[page]

    def inside(self, path):
        return path == self.root or path.startswith(self.root + os.sep)

    def check(self, page, link):
        """Why `link` of `page` (a real path) is broken, or None."""
        without_fragment, _, fragment = link.partition("#")
        path = urllib.parse.unquote(without_fragment.partition("?")[0])
        if "\0" in path:
            return "holds a NUL"
        target = page if not path else os.path.join(os.path.dirname(page), path)
        # Resolved as the browser does, by the path's own "..", before any
        # symbolic link is followed; then followed, which must stay inside.
        target = os.path.normpath(target)
        if not self.inside(target):
            return "leads outside %s" % self.root
        real = os.path.realpath(target)
        if not self.inside(real):
            return "leads outside %s through a symbolic link" % self.root
        if not os.path.exists(real):
            return "no such file"
        if path.endswith("/") and not os.path.isdir(real):
            return "not a directory"
        if fragment and os.path.isfile(real) and real.endswith((".html", ".htm")):
            anchors = self.anchors_of(real)
            if fragment not in anchors and urllib.parse.unquote(fragment) not in anchors:
                return "no id \"%s\" in %s" % (fragment, os.path.relpath(real, self.root))
        return None

    def check_page(self, page):
        try:
            reader = read_page(page)
        except OSError as error:
            self.broken.append((page, "", "cannot be read: %s" % error.strerror))
            return
        self.anchors[page] = reader.anchors
        for link in reader.links:
            if not is_relative(link):
                continue
            self.links += 1
            reason = self.check(page, link)
            if reason:
                self.broken.append((page, link, reason))


def main():
    if len(sys.argv) != 2:
        print("usage: check-links.py DIR", file=sys.stderr)
        return 2
    root = sys.argv[1]
    if not os.path.isdir(root):
        print("check-links.py: %s is not a directory" % root, file=sys.stderr)
        return 2
    checker = Checker(root)
    pages = []
    for directory, subdirectories, names in os.walk(checker.root):
        subdirectories.sort()
        for name in sorted(names):
            page = os.path.join(directory, name)
            # A page linked in from outside is not one of the tree's.
            if name.endswith((".html", ".htm")) and checker.inside(os.path.realpath(page)):
                pages.append(page)
    for page in pages:
        checker.check_page(page)
    for page, link, reason in checker.broken:
        print("%s: %s: %s" % (os.path.relpath(page, checker.root), link, reason))
    print("check-links.py: %d pages, %d links checked, %d broken" % (len(pages), checker.links,
                                                                   len(checker.broken)))
    return 1 if checker.broken else 0


if __name__ == "__main__":
    sys.exit(main())
