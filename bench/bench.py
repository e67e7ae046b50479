#!/usr/bin/env python3
"""Decoding benchmark for pixmorn and litmorn.

Two archives shaped like the encyclopaedia's own are generated once and kept
in the build directory (BUILD_DIR/bench-data):

- articles: about 4,100 of them, 33 MB decoded, Shift-JIS text in the tags
  of the text dictionary; median 3.6 KB, a tenth under 1.2 KB, a tenth over
  14.6 KB, a few near 300 KB;
- pictures: about 190 of them, 35 MB: JPEG files made by cjpeg from varied
  generated images (6-290 KB), EMF-like record streams of 10-200 KB,
  noise-like and skewed 256 KB items, and image-like rows.

Beside the generated articles, an archive of articles of real Japanese
prose: Debian's Japanese manual pages (manpages-ja, manpages-ja-dev), each
rendered to plain text by groff, converted to code page 932 and wrapped in
the tags of the generated articles, one article per page, as many as the
generated articles at most and about their size in all. Without the pages
installed it is left out.

All three are packed with mornpack, and each is also split into size classes by
decoded size (< 2 KB, 2-8 KB, 8-32 KB, > 32 KB). Every archive and class is
run whole, on one thread (-j 1) and on all cores (the default), beside
`gzip -d` of the same decoded bytes; the three take turns, each runs
--repeat times and the fastest run counts, which keeps a busy machine from
deciding the figures. The outputs are checked. Printed: decoded MB/s, peak
resident memory, and the ratios to gzip -d.

Then the whole picture archive's decode is split, in one process, into the
decode from memory and the model update alone (model-update), beside the
time a run at 0.30x the speed of gzip -d would have for it.

Then the large-item workload of earlier rounds (pictures of 300-900 KB,
articles of 20-120 KB, --megabytes each), with the programs built over the
reference model beside them (run once; --skip-reference leaves them out).

Usage: bench.py BUILD_DIR [--megabytes N] [--skip-reference] [--skip-large] [--repeat N]
"""
import argparse
import concurrent.futures
import hashlib
import json
import math
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
CLASSES = (("< 2 KB", 0, 2048), ("2-8 KB", 2048, 8192), ("8-32 KB", 8192, 32768), ("> 32 KB", 32768, 1 << 62))

# ---------------------------------------------------------------- articles

WORDS = ("百科事典 日本 歴史 東京 京都 大阪 文化 科学 技術 自然 地理 人物 政治 経済 音楽 美術 文学 "
         "言語 宗教 哲学 数学 物理 化学 生物 医学 天文 気象 海洋 山脈 河川 都市 農業 工業 商業 "
         "の は が を に で と も から まで より として について による。 、 「 」 （ ） ・ 年 月 日 "
         "世紀 時代 発見 発明 研究 発展 影響 重要 代表 地域 国家 人口 面積 ア イ ウ エ オ カ キ "
         "江戸 明治 大正 昭和 平成 鎌倉 室町 奈良 平安 戦国 幕府 天皇 将軍 大名 武士 寺院 神社").split()


def dictionary_tags():
    """The tags of the text dictionary, read from its source."""
    with open(os.path.join(REPO, "codec", "text_dictionary.cpp")) as f:
        source = f.read()
    body = source[source.index("{"):source.index("};")]
    data = bytes(int(value, 16) for value in re.findall(r"0x([0-9A-Fa-f]{2})", body))
    return sorted(set(re.findall(rb"<[^<>/]{1,40}>", data)))


def article_sizes(rng, count):
    """Decoded sizes: a lognormal split at its median of 3.6 KB, narrower
    below (a tenth under 1.2 KB) than above (a tenth over 14.6 KB), plus a
    few long articles near 300 KB."""
    sizes = []
    for _ in range(count):
        z = rng.gauss(0, 1)
        sigma = math.log(3600 / 1200) / 1.2816 if z < 0 else math.log(14600 / 3600) / 1.2816
        sizes.append(int(min(120_000, max(300, 3600 * math.exp(sigma * z)))))
    for index in rng.sample(range(count), 25):
        sizes[index] = rng.randrange(240_000, 310_000)
    return sizes


def sentence(rng, words, tags):
    """A run of words and tags, as the body of an article is made of."""
    parts = []
    for _ in range(rng.randrange(8, 60)):
        roll = rng.random()
        if roll < 0.06:
            parts.append(rng.choice(tags))
        elif roll < 0.08:
            parts.append(b'<A REFID="%08d">' % rng.randrange(10 ** 7) + rng.choice(words) + b"</A>")
        elif roll < 0.10:
            parts.append(b"<BOLD>" + rng.choice(words) + b"</BOLD>")
        elif roll < 0.12:
            parts.append(str(rng.randrange(600, 2000)).encode() + "年".encode("cp932"))
        else:
            parts.append(rng.choice(words))
    return b"".join(parts) + rng.choice((b"\x81B", b"\x81B", b"\x81B\r\n<CR>"))


def article(rng, size, number, words, sentences):
    head = (b'<!DOCTYPE VORNX SYSTEM "VORNX.DTD">\r\n<VORNX>\r\n<HEAD>\r\n<TITLE ID="C%07d">' % number
            + rng.choice(words) + rng.choice(words) + b"</TITLE>\r\n<JPNTitle>" + rng.choice(words)
            + b"</JPNTitle>\r\n<EURTitle>" + rng.choice(("Nihon", "Kyoto", "Science", "Edo")).encode()
            + b"</EURTitle>\r\n</HEAD>\r\n<PARA>\x81@\r\n<BODY>\r\n")
    parts = [head]
    length = len(head)
    while length < size - 30:
        part = rng.choice(sentences)
        parts.append(part)
        length += len(part)
    parts.append(b"\r\n</BODY>\r\n</VORNX>\r\n")
    return b"".join(parts)[:max(size, len(head) + 20)]


def realistic_articles(rng):
    words = [w.encode("cp932") for w in WORDS]
    tags = dictionary_tags()
    sentences = [sentence(rng, words, tags) for _ in range(6000)]
    return [article(rng, size, n, words, sentences) for n, size in enumerate(article_sizes(rng, 4092))]


# ---------------------------------------------------------------- real prose

PROSE_PAGES = "/usr/share/man/ja"
# What groff writes that code page 932 lacks, as the nearest it has.
PROSE_FOLD = str.maketrans({"\u2010": "-", "\u2011": "-", "\u2012": "-", "\u2013": "-", "\u2014": "\u2015",
                            "\u2212": "-", "\u2018": "'", "\u2019": "'", "\u201c": '"', "\u201d": '"',
                            "\u00a0": " ", "\u00b7": "\u30fb", "\u2022": "\u30fb", "\u00a9": "(C)",
                            "\u00ae": "(R)", "\u2122": "(TM)", "\t": " "})


def prose_version():
    """The installed Japanese manual pages, which decide the prose articles:
    "manpages-ja VERSION, manpages-ja-dev VERSION", or "" without them."""
    versions = []
    for package in ("manpages-ja", "manpages-ja-dev"):
        result = subprocess.run(["dpkg-query", "-W", "-f", "${db:Status-Abbrev}${Version}", package],
                                capture_output=True, text=True)
        if result.returncode == 0 and result.stdout.startswith("ii "):
            versions.append(package + " " + result.stdout[3:].strip())
    return ", ".join(versions) if versions and os.path.isdir(PROSE_PAGES) else ""


def render_page(path):
    """A manual page as plain UTF-8 text: groff's terminal output without
    bold, underline or colour, left-adjusted, unhyphenated, on one long page."""
    with open(path, "rb") as f:
        source = subprocess.run(["gzip", "-dc"], stdin=f, capture_output=True, check=True).stdout
    if source.lstrip().startswith(b".so "):
        return ""
    result = subprocess.run(["groff", "-k", "-Kutf8", "-Tutf8", "-mandoc", "-P-cbou", "-rLL=200n", "-rHY=0",
                             "-rcR=1", "-dAD=l"], input=source, capture_output=True)
    return result.stdout.decode("utf-8", "replace") if result.returncode == 0 else ""


def join_lines(lines):
    """The lines of a paragraph as one: Japanese runs on without a space,
    words of Latin letters keep one between them."""
    text = ""
    for line in lines:
        line = " ".join(line.split())
        if text and line:
            text += "" if ord(text[-1]) > 0x7F and ord(line[0]) > 0x7F else " "
        text += line
    return text


def prose_article(text, number, name):
    """One rendered page in the tags the generated articles use: its name and
    its one-line description for titles, a heading in bold and a paragraph
    per block of text, a line break after each."""
    lines = text.rstrip("\n").split("\n")[1:-1]  # the running head and foot
    blocks, block = [], []
    for line in lines + [""]:
        if not line.strip() or not line.startswith(" "):
            if block:
                blocks.append(join_lines(block))
                block = []
            if line.strip():
                blocks.append("<BOLD>" + join_lines([line]) + "</BOLD>")
        else:
            block.append(line)
    if len(blocks) < 2:
        return None
    description = blocks[1].split(" - ", 1)[-1][:60]

    def encode(value):
        return value.translate(PROSE_FOLD).encode("cp932", "replace")

    head = (b'<!DOCTYPE VORNX SYSTEM "VORNX.DTD">\r\n<VORNX>\r\n<HEAD>\r\n<TITLE ID="C%07d">' % number
            + encode(description) + b"</TITLE>\r\n<JPNTitle>" + encode(description) + b"</JPNTitle>\r\n<EURTitle>"
            + encode(name) + b"</EURTitle>\r\n</HEAD>\r\n<PARA>\x81@\r\n<BODY>\r\n")
    return head + b"\r\n<CR>".join(encode(block) for block in blocks) + b"\r\n</BODY>\r\n</VORNX>\r\n"


def prose_articles(count, limit):
    """Articles of real Japanese prose: Debian's Japanese manual pages, one
    article per page (links to another page left out), at most `count`
    articles and about `limit` bytes, rendered on every core."""
    pages = sorted(os.path.join(root, name) for root, _, names in os.walk(PROSE_PAGES) for name in names
                   if name.endswith(".gz") and not os.path.islink(os.path.join(root, name)))
    with concurrent.futures.ThreadPoolExecutor(len(os.sched_getaffinity(0))) as pool:
        texts = list(pool.map(render_page, pages))
    articles, total = [], 0
    for path, text in zip(pages, texts):
        name = os.path.basename(path)[:-3]
        data = prose_article(text, len(articles), name) if text else None
        if data is None:
            continue
        articles.append(data)
        total += len(data)
        if len(articles) >= count or total >= limit:
            break
    return articles


def escape(data):
    out = bytearray()
    lead = 0
    for byte in data:
        if lead:
            if (0x40 <= byte <= 0x7E or 0x80 <= byte <= 0xFC) and not 0xF0 <= lead <= 0xF7:
                out += bytes((lead, byte))
            else:
                out += b"\\x%02x\\x%02x" % (lead, byte)
            lead = 0
        elif 0x20 <= byte <= 0x7F:
            out.append(byte)
        elif 0x81 <= byte <= 0x9F or 0xE0 <= byte <= 0xFC:
            lead = byte
        else:
            out += b"\\x%02x" % byte
    return bytes(out) + b"\n"


# ---------------------------------------------------------------- pictures

def emf_like(rng, size):
    out = bytearray(struct.pack("<II", 1, 88) + bytes(80))
    x = y = 0
    while len(out) < size:
        kind = rng.choice((43, 42, 39, 37, 86, 54))
        if kind in (43, 42):
            x, y = (x + rng.randrange(-40, 40)) % 2000, (y + rng.randrange(-40, 40)) % 2000
            out += struct.pack("<II4i", kind, 24, x, y, x + rng.randrange(5, 90), y + rng.randrange(5, 90))
        elif kind == 39:
            out += struct.pack("<IIIIII", 39, 24, rng.randrange(1, 8), 0, rng.choice((0xCCCCCC, 0x0000FF, 0x00FF00)), 0)
        elif kind == 37:
            out += struct.pack("<III", 37, 12, rng.randrange(1, 8))
        else:
            points = rng.randrange(3, 12)
            out += struct.pack("<II4iI", kind, 28 + 4 * points, 0, 0, 500, 500, points)
            for _ in range(points):
                x, y = (x + rng.randrange(-9, 10)) % 4000, (y + rng.randrange(-9, 10)) % 4000
                out += struct.pack("<hh", x, y)
    return bytes(out[:size])


def skewed(rng, size):
    """Bytes from a steep exponential distribution: a few values most of the time."""
    table = bytes(min(255, int(-math.log(1 - (i + 0.5) / 256) * 12)) for i in range(256))
    return rng.randbytes(size).translate(table)


def image_rows(rng, size):
    """Raw bitmap rows: runs of colour, each row a small change of the one before."""
    width = rng.choice((320, 480, 640)) * 3
    row = bytearray()
    while len(row) < width:
        row += bytes([rng.randrange(256)]) * rng.randrange(3, 40)
    row = row[:width]
    out = bytearray()
    while len(out) < size:
        for _ in range(rng.randrange(1, 6)):
            start, length = rng.randrange(width - 30), rng.randrange(3, 30)
            row[start:start + length] = bytes([rng.randrange(256)]) * length
        out += row
    return bytes(out[:size])


def ppm_image(rng, width, height, grain):
    """A photo-like picture: a smooth scene of blocks and gradients, with a
    varying amount of grain, which decides how large its JPEG file gets."""
    block = rng.choice((8, 16, 32))
    cells_x, cells_y = width // block + 1, height // block + 1
    base = [rng.randrange(40, 220) for _ in range(3)]
    scene = []
    for cy in range(cells_y):
        row = bytearray()
        for cx in range(cells_x):
            for channel in range(3):
                value = base[channel] + int(60 * math.sin(cx * 0.15 + channel) * math.cos(cy * 0.1)) + rng.randrange(-12, 13)
                row.append(max(0, min(255, value)))
        scene.append(bytes(row))
    lines = [b"".join(cells[3 * cx:3 * cx + 3] * block for cx in range(cells_x))[:3 * width] for cells in scene]
    pixels = b"".join(lines[y // block] for y in range(height))
    if grain:
        # Grain in the low bits of every sample, flipped at random.
        mask = int.from_bytes(bytes([grain - 1]) * len(pixels), "big")
        noise = int.from_bytes(rng.randbytes(len(pixels)), "big") & mask
        pixels = (int.from_bytes(pixels, "big") ^ noise).to_bytes(len(pixels), "big")
    return b"P6 %d %d 255\n" % (width, height) + pixels


# Bytes per pixel of the JPEG file for a grain and a quality, roughly.
JPEG_DENSITY = {(4, 60): 0.026, (4, 92): 0.05, (32, 60): 0.09, (32, 92): 0.35, (128, 60): 0.29, (128, 92): 0.74}


def jpeg(rng):
    """A JPEG file of 6 to 290 KB, most of them large."""
    target = 6000 * (290 / 6) ** (rng.random() ** 0.12)
    (grain, quality), density = rng.choice(sorted(JPEG_DENSITY.items()))
    # The densities above overstate what smooth scenes take: aim higher.
    width = int(max(120, min(1024, math.sqrt(2.4 * target / density * 4 / 3))))
    while True:
        image = ppm_image(rng, width, width * 3 // 4, grain)
        result = subprocess.run(["cjpeg", "-quality", str(quality)], input=image, capture_output=True, check=True)
        size = len(result.stdout)
        if 6000 <= size <= 295_000 or (size < 6000 and width >= 1024) or (size > 295_000 and width <= 120):
            return result.stdout
        width = int(width * (0.85 if size > 295_000 else 1.25))


def realistic_pictures(rng):
    pictures = []
    for _ in range(120):
        pictures.append(jpeg(rng))
    for _ in range(20):
        pictures.append(emf_like(rng, int(10_000 * 20 ** rng.random())))
    for _ in range(26):
        pictures.append(rng.randbytes(256 * 1024))
    for _ in range(18):
        pictures.append(skewed(rng, 256 * 1024))
    for _ in range(5):
        pictures.append(image_rows(rng, rng.randrange(150_000, 260_000)))
    rng.shuffle(pictures)
    return pictures


# ---------------------------------------------------------------- archives

def pack(build, kind, archive, sources, items):
    os.makedirs(sources, exist_ok=True)
    os.makedirs(archive, exist_ok=True)
    arguments = []
    for number, data in enumerate(items):
        path = os.path.join(sources, "%05d" % number)
        with open(path, "wb") as f:
            f.write(data)
        arguments.append(("%08x=%s" % (0x5000 + number, path)) if kind == "pict" else path)
    subprocess.run([program_path(build, "mornpack"), kind, archive] + arguments, check=True)


def split_archive(kind, archive, out, numbers):
    """An archive of the chosen items of `archive`, in order."""
    os.makedirs(out, exist_ok=True)
    if kind == "pict":
        with open(os.path.join(archive, "pict.idx"), "rb") as f:
            index = f.read()
        with open(os.path.join(archive, "pict.dat"), "rb") as f:
            data = f.read()
        new_index, new_data = bytearray(index[:8]), bytearray(data[:8])
        for n in numbers:
            pict_id, offset, size = struct.unpack_from("<III", index, 8 + 12 * n)
            new_index += struct.pack("<III", pict_id, len(new_data) - 8, size)
            new_data += data[8 + offset:8 + offset + size]
        names = ("pict.idx", "pict.dat")
    else:
        with open(os.path.join(archive, "itemloc.dat"), "rb") as f:
            index = f.read()
        with open(os.path.join(archive, "item.dat"), "rb") as f:
            data = f.read()
        new_index, new_data = bytearray(), bytearray()
        for n in numbers:
            offset, size = struct.unpack_from(">II", index, 16 * n)
            new_index += struct.pack(">IIII", len(new_data), size, n, 0)
            new_data += data[offset:offset + size]
        names = ("itemloc.dat", "item.dat")
    for name, content in zip(names, (new_index, new_data)):
        with open(os.path.join(out, name), "wb") as f:
            f.write(content)


def file_digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def prepare(build, cache_root):
    """Generates, packs and splits the realistic archives once; later runs
    find them in the cache, keyed by this script and the packer."""
    prose = prose_version()
    key = hashlib.sha256((file_digest(__file__) + file_digest(program_path(build, "mornpack")) + prose).encode()
                         ).hexdigest()[:16]
    cache = os.path.join(cache_root, key)
    manifest_path = os.path.join(cache, "manifest.json")
    if os.path.exists(manifest_path):
        with open(manifest_path) as f:
            return cache, json.load(f)
    shutil.rmtree(cache_root, ignore_errors=True)
    start = time.perf_counter()
    rng = random.Random(20261213)
    articles = realistic_articles(rng)
    pictures = realistic_pictures(rng)
    sets = [("litmorn", "items", articles), ("pixmorn", "pict", pictures)]
    if prose:
        # As many as the generated articles at most, and about their size.
        sets.append(("prose", "items", prose_articles(len(articles), sum(map(len, articles)))))
    else:
        print("no articles of real prose: the Japanese manual pages are not installed (tools/install-deps.sh bench)")
    work = os.path.join(cache, "sources")
    manifest = {"prose-source": prose}
    for label, kind, items in sets:
        whole = os.path.join(cache, label, "all")
        pack(build, kind, whole, os.path.join(work, label), items)
        sets = [("all", list(range(len(items))))]
        for name, low, high in CLASSES:
            sets.append((name, [n for n, data in enumerate(items) if low <= len(data) < high]))
        entries = []
        for name, numbers in sets:
            if not numbers:
                continue
            directory = whole if name == "all" else os.path.join(cache, label, "class%d" % len(entries))
            if name != "all":
                split_archive(kind, whole, directory, numbers)
            decoded = b"".join(items[n] for n in numbers)
            with open(os.path.join(directory, "decoded.gz"), "wb") as f:
                f.write(subprocess.run(["gzip", "-6", "-c"], input=decoded, capture_output=True, check=True).stdout)
            if kind == "items":
                expected = hashlib.sha256(b"".join(escape(items[n]) for n in numbers)).hexdigest()
            else:
                expected = {"%08x" % (0x5000 + n): hashlib.sha256(items[n]).hexdigest() for n in numbers}
            entries.append({"class": name, "dir": os.path.relpath(directory, cache), "items": len(numbers),
                            "bytes": len(decoded), "expected": expected})
        manifest[label] = entries
    shutil.rmtree(work)
    with open(manifest_path, "w") as f:
        json.dump(manifest, f)
    print("benchmark data generated and packed in %.1f s (kept in %s)" % (time.perf_counter() - start, cache))
    return cache, manifest


# ---------------------------------------------------------------- running

def run(command, cwd, stdout=subprocess.DEVNULL, env=None):
    """Elapsed seconds and peak resident MB of one command, in the
    environment `env` when given. GNU time reports the peak, the largest of
    the command and the processes it waited for: a child forked from this
    (large) Python process would count the pages it shared before its exec."""
    report = os.path.join(cwd, ".time-report")
    start = time.perf_counter()
    status = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + command, cwd=cwd, stdout=stdout,
                            env=env).returncode
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit("benchmark: %s failed" % " ".join(command))
    with open(report) as f:
        peak_kb = int(f.read().split()[-1])
    os.remove(report)
    return elapsed, peak_kb / 1024.0


def program_path(build, name):
    """The programs lie at the top of the build directory, the tools and the
    reference programs in the build directories of their parts."""
    for folder in ("", "parts/tools", "parts/bench"):
        path = os.path.join(build, folder, name)
        if os.path.exists(path):
            return path
    sys.exit("bench.py: %s is not built in %s" % (name, build))


def picture_run(program, archive, work, threads, expected=None):
    out = os.path.join(work, "pictures-out")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    command = [program] + (["-j", threads] if threads else []) + ["-p", archive]
    result = run(command, out)
    if expected is not None:
        for name, digest in expected.items():
            found = [f for f in (name + ".jpg", name + ".emf") if os.path.exists(os.path.join(out, f))]
            if not found or file_digest(os.path.join(out, found[0])) != digest:
                sys.exit("benchmark: %s decoded picture %s wrongly" % (program, name))
    shutil.rmtree(out)
    return result


def text_run(program, archive, work, threads, expected=None):
    out = os.path.join(work, "text-out")
    command = [program] + (["-j", threads] if threads else []) + ["-e", archive, "-i", archive]
    with open(out, "wb") as sink:
        result = run(command, work, sink)
    if expected is not None and file_digest(out) != expected:
        sys.exit("benchmark: %s printed the articles wrongly" % program)
    os.remove(out)
    return result


def gzip_run(path, work):
    with open(os.devnull, "wb") as sink:
        return run(["gzip", "-dc", path], work, sink)


def realistic(build, args, work):
    cache, manifest = prepare(build, os.path.join(build, "bench-data"))
    cores = len(os.sched_getaffinity(0))
    articles, pictures = manifest["litmorn"][0], manifest["pixmorn"][0]
    print("realistic archives: %d articles, %.1f MB; %d pictures, %.1f MB; %d cores; fastest of %d runs" % (
        articles["items"], articles["bytes"] / 1e6, pictures["items"], pictures["bytes"] / 1e6, cores, args.repeat))
    if "prose" in manifest:
        prose = manifest["prose"][0]
        print("articles (real prose): %d Japanese manual pages in the same tags, %.1f MB (%s)" % (
            prose["items"], prose["bytes"] / 1e6, manifest["prose-source"]))
    print("%-8s %-9s %-8s %5s %8s | %9s %8s | %9s %8s | %9s | %6s %6s" % (
        "program", "archive", "class", "items", "decoded", "-j 1 MB/s", "peak MB", "all MB/s", "peak MB",
        "gzip MB/s", "-j1/gz", "all/gz"))
    gzip_seconds = {}
    for label, program_name, archive_name, runner in (("pixmorn", "pixmorn", "pictures", picture_run),
                                                      ("litmorn", "litmorn", "articles", text_run),
                                                      ("prose", "litmorn", "prose", text_run)):
        program = program_path(build, program_name)
        for entry in manifest.get(label, []):
            archive = os.path.join(cache, entry["dir"])
            gz = os.path.join(archive, "decoded.gz")
            # Checked once each, then timed in turns with gzip -d.
            runner(program, archive, work, "1", entry["expected"])
            runner(program, archive, work, None, entry["expected"])
            one, every, baseline = [], [], []
            for _ in range(max(1, args.repeat)):
                one.append(runner(program, archive, work, "1"))
                every.append(runner(program, archive, work, None))
                baseline.append(gzip_run(gz, work))
            mb = entry["bytes"] / 1e6
            t1, tn, tg = (min(r[0] for r in runs) for runs in (one, every, baseline))
            gzip_seconds[(label, entry["class"])] = tg
            print("%-8s %-9s %-8s %5d %6.1fMB | %9.1f %8.1f | %9.1f %8.1f | %9.1f | %6.2f %6.2f" % (
                program_name, archive_name, entry["class"], entry["items"], mb, mb / t1, max(r[1] for r in one), mb / tn,
                max(r[1] for r in every), mb / tg, tg / t1, tg / tn))
    print("archives: pictures and articles generated; prose: articles of real Japanese prose")
    print("outputs checked: every picture and every article decoded exactly, on one thread and on all cores")
    print()
    model_floor(build, os.path.join(cache, pictures["dir"]), gzip_seconds[("pixmorn", pictures["class"])], args.repeat)


def model_floor(build, archive, gzip_seconds, repeat):
    """The picture decode split into the decode from memory and the model
    update alone, beside the whole time of a run at 0.30x gzip -d."""
    command = [program_path(build, "model-update"), archive, str(max(1, repeat))]
    print(subprocess.run(command, capture_output=True, text=True, check=True).stdout, end="")
    print("a whole run at 0.30x gzip -d:  %.3f s" % (gzip_seconds / 0.30))


# ---------------------------------------------------------------- large items

JFIF = bytes.fromhex("FFD8FFE000104A46494600010100000100010000")


def jpeg_like(rng, size):
    return JFIF + rng.randbytes(size - len(JFIF))


def runs_like(rng, size):
    out = bytearray()
    while len(out) < size:
        out += bytes([rng.choice(b"\x00\xff AB")]) * rng.randrange(200, 5000)
        out += bytes([rng.randrange(256)])
    return bytes(out[:size])


LARGE_WORDS = ("百科事典 日本 歴史 東京 京都 大阪 文化 科学 技術 自然 地理 人物 政治 経済 音楽 美術 文学 "
               "言語 宗教 哲学 数学 物理 化学 生物 医学 天文 気象 海洋 山脈 河川 都市 農業 工業 商業 "
               "の は が を に で と も から まで より として について による。 、 「 」 （ ） ・ 年 月 日 "
               "世紀 時代 発見 発明 研究 発展 影響 重要 代表 地域 国家 人口 面積 ア イ ウ エ オ カ キ").split()
LARGE_TAGS = ("<BODY>", "</BODY>", "<CR>", "<BOLD>", "</BOLD>", "<Z1:0001:>", "</Z1>", "<A REFID=\"00012345\"></A>")


def large_article(rng, size):
    parts = ["<TITLE>" + rng.choice(LARGE_WORDS) + rng.choice(LARGE_WORDS) + "</TITLE>\r\n<BODY>"]
    length = 0
    while length < size:
        word = rng.choice(LARGE_WORDS) if rng.random() < 0.93 else rng.choice(LARGE_TAGS)
        if rng.random() < 0.03:
            word += "\r\n"
        if rng.random() < 0.02:
            word += str(rng.randrange(1000, 2100))
        parts.append(word)
        length += len(word) * 2
    parts.append("</BODY>\r\n")
    return "".join(parts).encode("cp932")


def large(build, args, work):
    target = args.megabytes * 1000 * 1000
    rng = random.Random(20261213)
    pictures, articles = [], []
    total = 0
    makers = (jpeg_like, emf_like, emf_like, runs_like)
    while total < target:
        data = makers[len(pictures) % len(makers)](rng, rng.randrange(300_000, 900_000))
        pictures.append(data)
        total += len(data)
    total = 0
    while total < target:
        data = large_article(rng, rng.randrange(20_000, 120_000))
        articles.append(data)
        total += len(data)
    archive = os.path.join(work, "large")
    start = time.perf_counter()
    pack(build, "pict", archive, os.path.join(work, "large-sources"), pictures)
    pack(build, "items", archive, os.path.join(work, "large-sources"), articles)
    packed = time.perf_counter() - start
    expected_pictures = {"%08x" % (0x5000 + n): hashlib.sha256(d).hexdigest() for n, d in enumerate(pictures)}
    expected_text = hashlib.sha256(b"".join(escape(d) for d in articles)).hexdigest()

    print()
    print("large-item workload: %d pictures of 300-900 KB, %d articles of 20-120 KB (packed in %.1f s), -j 1" % (
        len(pictures), len(articles), packed))
    print("%-9s %9s | %14s %9s | %14s %9s | %14s %9s | %9s %9s" % (
        "program", "decoded", "ours MB/s", "peak MB", "reference MB/s", "peak MB", "gzip -d MB/s", "peak MB",
        "ours/ref", "ours/gzip"))
    for label, runner, items, expected in (("pixmorn", picture_run, pictures, expected_pictures),
                                           ("litmorn", text_run, articles, expected_text)):
        gz = os.path.join(work, label + ".gz")
        with open(gz, "wb") as f:
            f.write(subprocess.run(["gzip", "-6", "-c"], input=b"".join(items), capture_output=True, check=True).stdout)
        program = program_path(build, label)
        runner(program, archive, work, "1", expected)
        ours, baseline = [], []
        for _ in range(max(1, args.repeat)):
            ours.append(runner(program, archive, work, "1"))
            baseline.append(gzip_run(gz, work))
        slow = None if args.skip_reference else runner(program_path(build, label + "-reference"), archive, work,
                                                        "1", expected)
        mb = sum(map(len, items)) / 1e6
        fast = (min(r[0] for r in ours), max(r[1] for r in ours))
        gzip = (min(r[0] for r in baseline), max(r[1] for r in baseline))
        slow_rate = mb / slow[0] if slow else float("nan")
        print("%-9s %7.1fMB | %14.1f %9.1f | %14.1f %9.1f | %14.1f %9.1f | %9.1f %9.2f" % (
            label, mb, mb / fast[0], fast[1], slow_rate, slow[1] if slow else float("nan"),
            mb / gzip[0], gzip[1], (slow[0] / fast[0]) if slow else float("nan"), gzip[0] / fast[0]))
    print("outputs checked: every picture and every article decoded exactly")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--megabytes", type=int, default=30, help="size of each large-item archive")
    parser.add_argument("--skip-reference", action="store_true")
    parser.add_argument("--skip-large", action="store_true", help="only the realistic archives")
    parser.add_argument("--repeat", type=int, default=3,
                        help="runs of our programs and of gzip -d; the fastest counts (the reference runs once)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    work = tempfile.mkdtemp(prefix="morn-bench-")
    try:
        realistic(build, args, work)
        if not args.skip_large:
            large(build, args, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
