#!/usr/bin/env python3
"""Decoding benchmark for pixmorn and litmorn.

Builds a picture archive and an item archive of at least 30 MB decoded each
(incompressible JPEG-like bytes, structured EMF-like records, long runs that
force many model rebuilds, Shift-JIS articles with tags), packs them with
mornpack, runs both programs over the whole archives, checks their output,
and prints decoded MB/s and peak memory beside the same programs built over
the reference model and beside `gzip -d` of the same decoded bytes.

Our programs and gzip -d run --repeat times (3 by default) and the fastest
run counts, which keeps a busy machine from deciding the figures; the
reference runs once.

Usage: bench.py BUILD_DIR [--megabytes N] [--skip-reference] [--repeat N]
"""
import argparse
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time

JFIF = bytes.fromhex("FFD8FFE000104A46494600010100000100010000")


def jpeg_like(rng, size):
    return JFIF + rng.randbytes(size - len(JFIF))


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


def runs_like(rng, size):
    out = bytearray()
    while len(out) < size:
        out += bytes([rng.choice(b"\x00\xff AB")]) * rng.randrange(200, 5000)
        out += bytes([rng.randrange(256)])
    return bytes(out[:size])


WORDS = ("百科事典 日本 歴史 東京 京都 大阪 文化 科学 技術 自然 地理 人物 政治 経済 音楽 美術 文学 "
         "言語 宗教 哲学 数学 物理 化学 生物 医学 天文 気象 海洋 山脈 河川 都市 農業 工業 商業 "
         "の は が を に で と も から まで より として について による。 、 「 」 （ ） ・ 年 月 日 "
         "世紀 時代 発見 発明 研究 発展 影響 重要 代表 地域 国家 人口 面積 ア イ ウ エ オ カ キ").split()
TAGS = ("<BODY>", "</BODY>", "<CR>", "<BOLD>", "</BOLD>", "<Z1:0001:>", "</Z1>", "<A REFID=\"00012345\"></A>")


def article(rng, size):
    parts = ["<TITLE>" + rng.choice(WORDS) + rng.choice(WORDS) + "</TITLE>\r\n<BODY>"]
    length = 0
    while length < size:
        word = rng.choice(WORDS) if rng.random() < 0.93 else rng.choice(TAGS)
        if rng.random() < 0.03:
            word += "\r\n"
        if rng.random() < 0.02:
            word += str(rng.randrange(1000, 2100))
        parts.append(word)
        length += len(word) * 2
    parts.append("</BODY>\r\n")
    return "".join(parts).encode("cp932")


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


def run(command, cwd, stdout=subprocess.DEVNULL):
    """Elapsed seconds and peak resident MB of one command. GNU time reports
    the peak: a child forked from this (large) Python process would count
    the pages it shared before its exec."""
    report = os.path.join(cwd, ".time-report")
    start = time.perf_counter()
    status = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + command, cwd=cwd, stdout=stdout).returncode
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--megabytes", type=int, default=30)
    parser.add_argument("--skip-reference", action="store_true")
    parser.add_argument("--repeat", type=int, default=3,
                        help="runs of our programs and of gzip -d; the fastest counts (the reference runs once)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    target = args.megabytes * 1000 * 1000
    rng = random.Random(20261213)
    work = tempfile.mkdtemp(prefix="morn-bench-")
    try:
        pictures, articles = [], []
        total = 0
        makers = (jpeg_like, emf_like, emf_like, runs_like)
        while total < target:
            data = makers[len(pictures) % len(makers)](rng, rng.randrange(300_000, 900_000))
            pictures.append(data)
            total += len(data)
        total = 0
        while total < target:
            data = article(rng, rng.randrange(20_000, 120_000))
            articles.append(data)
            total += len(data)

        sources = os.path.join(work, "sources")
        os.makedirs(sources)
        specs, files = [], []
        for number, data in enumerate(pictures):
            path = os.path.join(sources, "p%03d" % number)
            with open(path, "wb") as f:
                f.write(data)
            specs.append("%08x=%s" % (0x5000 + number, path))
        for number, data in enumerate(articles):
            path = os.path.join(sources, "a%04d" % number)
            with open(path, "wb") as f:
                f.write(data)
            files.append(path)
        archive = os.path.join(work, "archive")
        os.makedirs(archive)
        mornpack = program_path(build, "mornpack")
        start = time.perf_counter()
        subprocess.run([mornpack, "pict", archive] + specs, check=True)
        subprocess.run([mornpack, "items", archive] + files, check=True)
        packed = time.perf_counter() - start

        picture_bytes = sum(map(len, pictures))
        text_bytes = sum(map(len, articles))
        expected_text = b"".join(escape(data) for data in articles)

        def picture_run(program):
            out = os.path.join(work, "out-" + program)
            os.makedirs(out)
            elapsed, peak = run([program_path(build, program), "-p", archive], out)
            for number, data in enumerate(pictures):
                name = "%08x" % (0x5000 + number)
                found = [f for f in (name + ".jpg", name + ".emf") if os.path.exists(os.path.join(out, f))]
                with open(os.path.join(out, found[0]), "rb") as f:
                    if f.read() != data:
                        sys.exit("benchmark: %s decoded picture %d wrongly" % (program, number))
            shutil.rmtree(out)
            return elapsed, peak

        def text_run(program):
            out = os.path.join(work, "text-" + program)
            with open(out, "wb") as sink:
                elapsed, peak = run([program_path(build, program), "-e", archive, "-i", archive], work, sink)
            with open(out, "rb") as f:
                if f.read() != expected_text:
                    sys.exit("benchmark: %s printed the articles wrongly" % program)
            os.remove(out)
            return elapsed, peak

        def fastest(measure, gzip_data=None, name=None):
            """The shortest time and the largest peak of --repeat runs."""
            if gzip_data is not None:
                path = os.path.join(work, name)
                with open(path, "wb") as f:
                    f.write(gzip_data)
                subprocess.run(["gzip", "-6", "-f", path], check=True)

                def measure():
                    with open(path + ".out", "wb") as sink:
                        result = run(["gzip", "-dc", path + ".gz"], work, sink)
                    os.remove(path + ".out")
                    return result
            runs = [measure() for _ in range(max(1, args.repeat))]
            return min(r[0] for r in runs), max(r[1] for r in runs)

        rows = []
        for label, size, ours, reference, gzip_data in (
                ("pixmorn", picture_bytes, lambda: picture_run("pixmorn"), lambda: picture_run("pixmorn-reference"),
                 b"".join(pictures)),
                ("litmorn", text_bytes, lambda: text_run("litmorn"), lambda: text_run("litmorn-reference"),
                 b"".join(articles))):
            fast = fastest(ours)
            slow = None if args.skip_reference else reference()
            gz = fastest(None, gzip_data, label + ".bin")
            rows.append((label, size, fast, slow, gz))

        print("morn decoding benchmark: %d pictures, %d articles (packed in %.1f s)" % (len(pictures), len(articles), packed))
        print("%-9s %9s | %14s %9s | %14s %9s | %14s %9s | %9s %9s" % (
            "program", "decoded", "ours MB/s", "peak MB", "reference MB/s", "peak MB", "gzip -d MB/s", "peak MB",
            "ours/ref", "ours/gzip"))
        for label, size, fast, slow, gz in rows:
            mb = size / 1e6
            slow_rate = mb / slow[0] if slow else float("nan")
            print("%-9s %7.1fMB | %14.1f %9.1f | %14.1f %9.1f | %14.1f %9.1f | %9.1f %9.2f" % (
                label, mb, mb / fast[0], fast[1], slow_rate, slow[1] if slow else float("nan"),
                mb / gz[0], gz[1], (slow[0] / fast[0]) if slow else float("nan"), gz[0] / fast[0]))
        print("outputs checked: every picture and every article decoded exactly")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
