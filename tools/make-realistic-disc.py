#!/usr/bin/env python3
"""Makes a disc of the encyclopaedia's size for checking allmorn's pages.

DISC/DATA/TEXT holds the benchmark's 4,092 generated articles (bench.py:
about 33 MB in the text dictionary's tags, with links and bold words);
DISC/DATA/PICT 189 pictures of the benchmark's kinds in its proportions
(JPEG files from cjpeg, EMF-like record streams, noise, skewed bytes and
image rows), kept small, since what is checked here is the pages they get
rather than the decoding. Both are packed with mornpack. The same seed
always gives the same disc.

Usage: make-realistic-disc.py MORNPACK DISC
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
import bench  # noqa: E402  (the realistic articles and the kinds of picture)

# The benchmark's mix of 189: 120 JPEG, 20 EMF-like, 26 noise, 18 skewed, 5 image rows.
PICTURE_MIX = (("jpeg", 120), ("emf", 20), ("noise", 26), ("skewed", 18), ("rows", 5))


def small_jpeg(rng):
    width = rng.randrange(24, 96)
    image = bench.ppm_image(rng, width, width * 3 // 4, rng.choice((0, 4, 32)))
    return subprocess.run(["cjpeg", "-quality", "60"], input=image, capture_output=True, check=True).stdout


def small_picture(rng, kind):
    if kind == "jpeg":
        return small_jpeg(rng)
    if kind == "emf":
        return bench.emf_like(rng, rng.randrange(2000, 8000))
    if kind == "noise":
        return rng.randbytes(4096)
    if kind == "skewed":
        return bench.skewed(rng, 4096)
    return bench.image_rows(rng, rng.randrange(4000, 9000))


def write_items(directory, items):
    paths = []
    for number, data in enumerate(items):
        path = os.path.join(directory, "%05d" % number)
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    return paths


def main():
    if len(sys.argv) != 3:
        print("usage: make-realistic-disc.py MORNPACK DISC", file=sys.stderr)
        return 2
    mornpack, disc = sys.argv[1:]
    rng = random.Random(20261213)
    articles = bench.realistic_articles(rng)
    pictures = [small_picture(rng, kind) for kind, count in PICTURE_MIX for _ in range(count)]
    rng.shuffle(pictures)
    work = tempfile.mkdtemp(prefix="morn-realistic-disc-")
    try:
        text, pict = os.path.join(disc, "DATA", "TEXT"), os.path.join(disc, "DATA", "PICT")
        os.makedirs(os.path.join(work, "articles"))
        os.makedirs(os.path.join(work, "pictures"))
        os.makedirs(text, exist_ok=True)
        os.makedirs(pict, exist_ok=True)
        article_paths = write_items(os.path.join(work, "articles"), articles)
        picture_paths = write_items(os.path.join(work, "pictures"), pictures)
        # Both archives at once: the machine has more than one core.
        packers = [subprocess.Popen([mornpack, "items", text] + article_paths),
                   subprocess.Popen([mornpack, "pict", pict] +
                                    ["%08x=%s" % (0x5000 + n, p) for n, p in enumerate(picture_paths)])]
        if any(p.wait() != 0 for p in packers):
            print("make-realistic-disc.py: mornpack failed", file=sys.stderr)
            return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("make-realistic-disc.py: %d articles (%.1f MB), %d pictures in %s" % (
        len(articles), sum(map(len, articles)) / 1e6, len(pictures), disc))
    return 0


if __name__ == "__main__":
    sys.exit(main())
