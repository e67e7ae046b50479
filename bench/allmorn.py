#!/usr/bin/env python3
"""Benchmark of allmorn against pixmorn and litmorn on the same archives.

Takes the realistic archives of bench.py (articles of a few KB in the text
dictionary's tags, pictures from cjpeg and EMF-like ones; generated once
and kept in BUILD_DIR/bench-data), copies them onto a disc, and times in
turns, with the same -j: pixmorn over the pictures plus litmorn over the
articles, allmorn over the disc (with its pages and SVG, and with
--no-html --no-svg), and `gzip -d` of the same decoded bytes as a baseline.
The fastest of --repeat runs counts. The figure that matters is allmorn's
time over the sum of pixmorn's and litmorn's; CPU seconds (user and system)
are printed too, which a busy machine disturbs less. Then the same on a
disc holding bench.py's articles of real Japanese prose alone, allmorn
against litmorn, where converting and rendering the text weigh most.
Then the first disc read in place, in turns with the same disc as a
directory: as an ISO 9660 image made by genisoimage, and as the same
sectors in a raw .bin with its cue sheet, read through libcdio. Last,
once, allmorn --zim over the first disc: the time of the whole run with its
ZIM file (compressed and indexed by libzim on the run's -j, and on every
core) and the file's size, beside the run without it. Then, in turns,
allmorn --zim against allmorn followed by zimwriterfs (Debian's zim-tools)
over the pages it wrote, on the same -j and with the same CJK n-grams for
the full-text index: the CPU seconds of every process of the run, the
elapsed seconds (the fastest of --repeat), the peak of the largest process
and the ZIM file's size, as a markdown table.

Usage: allmorn.py BUILD_DIR [--repeat N] [--threads N] [--no-zim]
"""
import argparse
import os
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402  (the realistic archives and the timed run)


def cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(measure):
    """Elapsed seconds, peak MB and CPU seconds of one measure."""
    before = cpu_seconds()
    elapsed, peak = measure()
    return elapsed, peak, cpu_seconds() - before


def make_disc(cache, work, pictures, articles):
    """Copies the picture archive `pictures` (or none) and the item archive
    `articles` onto a disc in `work`; its path and its two directories."""
    disc = os.path.join(work, "disc")
    shutil.rmtree(disc, ignore_errors=True)
    pict_dir, text_dir = os.path.join(disc, "PICT"), os.path.join(disc, "TEXT")
    os.makedirs(text_dir)
    if pictures:
        os.makedirs(pict_dir)
        for name in ("pict.idx", "pict.dat"):
            shutil.copy(os.path.join(cache, pictures["dir"], name), pict_dir)
    for name in ("itemloc.dat", "item.dat"):
        shutil.copy(os.path.join(cache, articles["dir"], name), text_dir)
    return disc, pict_dir, text_dir


def measure_disc(build, cache, work, args, pictures, articles):
    """Times the runs over a disc of `pictures` and `articles` in turns;
    prints their table."""
    disc, pict_dir, text_dir = make_disc(cache, work, pictures, articles)
    threads = str(args.threads)
    pixmorn, litmorn, allmorn = (bench.program_path(build, p) for p in ("pixmorn", "litmorn", "allmorn"))
    entries = [e for e in (pictures, articles) if e]

    def separate():
        text_time, text_peak = bench.text_run(litmorn, text_dir, work, threads)
        if not pictures:
            return text_time, text_peak
        pictures_time, pictures_peak = bench.picture_run(pixmorn, pict_dir, work, threads)
        return pictures_time + text_time, max(pictures_peak, text_peak)

    def rescue(*options):
        def measure():
            out = os.path.join(work, "rescue")
            result = bench.run([allmorn, "-j", threads] + list(options) + [disc, out], work)
            written = sum(len(files) for _, _, files in os.walk(out))
            if written < sum(e["items"] for e in entries):
                sys.exit("benchmark: allmorn wrote only %d files" % written)
            shutil.rmtree(out)
            return result
        return measure

    def gunzip():
        runs = [bench.gzip_run(os.path.join(cache, e["dir"], "decoded.gz"), work) for e in entries]
        return sum(r[0] for r in runs), max(r[1] for r in runs)

    baseline = "pixmorn + litmorn" if pictures else "litmorn"
    measures = {baseline: separate, "allmorn": rescue(),
                "allmorn --no-html --no-svg": rescue("--no-html", "--no-svg"), "gzip -d": gunzip}
    results = {name: [] for name in measures}
    for _ in range(max(1, args.repeat)):
        for name, measure in measures.items():  # in turns, so that a busy moment hits all alike
            results[name].append(timed(measure))

    mb = sum(e["bytes"] for e in entries) / 1e6
    base = min(r[0] for r in results[baseline])
    base_cpu = min(r[2] for r in results[baseline])
    against = ("separate", "sep.") if pictures else ("litmorn", "lit.")
    print("%-28s %8s %8s %8s %12s %8s %12s" % ("run", "seconds", "MB/s", "peak MB", "vs " + against[0], "CPU s",
                                              "CPU vs " + against[1]))
    for name, runs in results.items():
        seconds = min(r[0] for r in runs)
        cpu = min(r[2] for r in runs)
        print("%-28s %8.2f %8.1f %8.1f %11.2fx %8.2f %11.2fx" % (
            name, seconds, mb / seconds, max(r[1] for r in runs), seconds / base, cpu, cpu / base_cpu))


def write_bin_and_cue(iso, stem):
    """The 2048-byte sectors of `iso` as raw mode-1 sectors in stem.bin
    (sync, header, data, error codes left zero, which libcdio does not
    check), and stem.cue naming it; the cue sheet's path."""
    def bcd(value):
        return (value // 10) * 16 + value % 10
    with open(iso, "rb") as source, open(stem + ".bin", "wb") as raw:
        sector = 150  # the first sector's address, after the two-second pregap
        while True:
            data = source.read(2048)
            if not data:
                break
            header = bytes([0]) + bytes([0xFF] * 10) + bytes([0]) + bytes(
                [bcd(sector // 4500), bcd(sector // 75 % 60), bcd(sector % 75), 1])
            raw.write(header + data.ljust(2048, b"\0") + bytes(288))
            sector += 1
    with open(stem + ".cue", "w") as cue:
        cue.write('FILE "%s.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n' % os.path.basename(stem))
    return stem + ".cue"


def measure_image(build, cache, work, args, pictures, articles):
    """Times allmorn over the disc as a directory, as an ISO image and as a
    .cue with its .bin, in turns; prints their table."""
    disc = make_disc(cache, work, pictures, articles)[0]
    iso = os.path.join(work, "disc.iso")
    subprocess.run(["genisoimage", "-quiet", "-J", "-V", "BENCH", "-o", iso, disc], check=True)
    cue = write_bin_and_cue(iso, os.path.join(work, "disc"))
    allmorn = bench.program_path(build, "allmorn")
    threads = str(args.threads)
    entries = [e for e in (pictures, articles) if e]

    def rescue(source):
        def measure():
            out = os.path.join(work, "rescue")
            result = bench.run([allmorn, "-j", threads, source, out], work)
            written = sum(len(files) for _, _, files in os.walk(out))
            if written < sum(e["items"] for e in entries):
                sys.exit("benchmark: allmorn wrote only %d files from %s" % (written, source))
            shutil.rmtree(out)
            return result
        return measure

    measures = {"directory": rescue(disc), "ISO image": rescue(iso), ".cue and .bin": rescue(cue)}
    results = {name: [] for name in measures}
    for _ in range(max(1, args.repeat)):
        for name, measure in measures.items():
            results[name].append(timed(measure))
    base = min(r[0] for r in results["directory"])
    base_cpu = min(r[2] for r in results["directory"])
    print("%-28s %8s %8s %12s %8s %12s" % ("allmorn from", "seconds", "peak MB", "vs directory", "CPU s",
                                          "CPU vs dir."))
    for name, runs in results.items():
        seconds = min(r[0] for r in runs)
        cpu = min(r[2] for r in runs)
        print("%-28s %8.2f %8.1f %11.2fx %8.2f %11.2fx" % (
            name, seconds, max(r[1] for r in runs), seconds / base, cpu, cpu / base_cpu))
    for path in (iso, cue, cue[:-4] + ".bin"):
        os.remove(path)


def measure_zim(build, cache, work, args, pictures, articles):
    """One allmorn --zim over the disc of `pictures` and `articles` on the
    run's -j and on every core, each beside the run without it: the ZIM
    file's compression and indexes take far longer than the rest, so one
    run of each says enough."""
    disc = make_disc(cache, work, pictures, articles)[0]
    allmorn = bench.program_path(build, "allmorn")
    print("%-28s %8s %8s %8s %10s" % ("run", "seconds", "CPU s", "peak MB", "ZIM MB"))
    for threads in sorted({args.threads, os.cpu_count() or 1}):
        for zim in (False, True):
            out, zim_file = os.path.join(work, "rescue"), os.path.join(work, "rescue.zim")
            options = ["--zim", zim_file] if zim else []
            seconds, peak, cpu = timed(lambda: bench.run([allmorn, "-j", str(threads)] + options + [disc, out], work))
            size = os.path.getsize(zim_file) / 1e6 if zim else 0
            name = "allmorn -j %d%s" % (threads, " --zim" if zim else "")
            print("%-28s %8.2f %8.2f %8.1f %10s" % (name, seconds, cpu, peak, "%.1f" % size if zim else "-"))
            shutil.rmtree(out, ignore_errors=True)
            if zim:
                os.remove(zim_file)


def illustration_png():
    """A 48x48 grey PNG, the size zimwriterfs asks of a book's illustration."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes([0x80]) * 48 for _ in range(48))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 48, 48, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def measure_zimwriterfs(build, cache, work, args, pictures, articles):
    """allmorn --zim against allmorn + zimwriterfs over the pages allmorn
    wrote, in turns; prints their markdown table. zimwriterfs gets the
    book's metadata as allmorn gives it, an illustration of its own in the
    pages' directory, and XAPIAN_CJK_NGRAM, which allmorn's writer sets for
    itself, so that both index the Japanese text alike."""
    disc = make_disc(cache, work, pictures, articles)[0]
    allmorn = bench.program_path(build, "allmorn")
    threads = str(args.threads)
    out, zim_file = os.path.join(work, "rescue"), os.path.join(work, "rescue.zim")
    environment = dict(os.environ, XAPIAN_CJK_NGRAM="1")
    metadata = ["--welcome=index.html", "--illustration=illustration.png", "--language=jpn",
                "--title=disc", "--description=Articles and pictures rescued from disc",
                "--creator=unknown", "--publisher=allmorn", "--name=allmorn_ja_disc"]

    def finished(runs):
        size = os.path.getsize(zim_file) / 1e6
        shutil.rmtree(out, ignore_errors=True)
        os.remove(zim_file)
        return sum(r[0] for r in runs), max(r[1] for r in runs), size

    def with_zim():
        return finished([bench.run([allmorn, "-j", threads, "--zim", zim_file, disc, out], work)])

    def with_zimwriterfs():
        runs = [bench.run([allmorn, "-j", threads, disc, out], work)]
        with open(os.path.join(out, "illustration.png"), "wb") as f:
            f.write(illustration_png())
        runs.append(bench.run(["zimwriterfs", "-J", threads] + metadata + [out, zim_file], work, env=environment))
        return finished(runs)

    measures = {"allmorn --zim": with_zim, "allmorn + zimwriterfs": with_zimwriterfs}
    results = {name: [] for name in measures}
    for _ in range(max(1, args.repeat)):
        for name, measure in measures.items():  # in turns, so that a busy moment hits both alike
            before = cpu_seconds()
            seconds, peak, size = measure()
            results[name].append((seconds, peak, cpu_seconds() - before, size))
    print("| run | CPU s | wall s | peak MB | ZIM MB |")
    print("| --- | ---: | ---: | ---: | ---: |")
    for name, runs in results.items():
        print("| %s | %.2f | %.2f | %.1f | %.1f |" % (name, min(r[2] for r in runs), min(r[0] for r in runs),
                                                    max(r[1] for r in runs), runs[-1][3]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--threads", type=int, default=1, help="-j for all three programs (0: all cores)")
    parser.add_argument("--no-zim", action="store_true", help="leave out the run with a ZIM file")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    cache, manifest = bench.prepare(build, os.path.join(build, "bench-data"))
    articles = [e for e in manifest["litmorn"] if e["class"] == "all"][0]
    pictures = [e for e in manifest["pixmorn"] if e["class"] == "all"][0]
    work = tempfile.mkdtemp(prefix="morn-allmorn-bench-")
    try:
        print("allmorn benchmark: %d pictures (%.1f MB), %d articles (%.1f MB), -j %d, fastest of %d" % (
            pictures["items"], pictures["bytes"] / 1e6, articles["items"], articles["bytes"] / 1e6, args.threads,
            args.repeat))
        measure_disc(build, cache, work, args, pictures, articles)
        if "prose" in manifest:
            prose = [e for e in manifest["prose"] if e["class"] == "all"][0]
            print()
            print("articles (real prose) alone: %d Japanese manual pages (%.1f MB), -j %d, fastest of %d" % (
                prose["items"], prose["bytes"] / 1e6, args.threads, args.repeat))
            measure_disc(build, cache, work, args, None, prose)
        print()
        print("the first disc read in place: -j %d, fastest of %d" % (args.threads, args.repeat))
        measure_image(build, cache, work, args, pictures, articles)
        if not args.no_zim:
            print()
            print("with a ZIM file: the first disc, one run each")
            measure_zim(build, cache, work, args, pictures, articles)
            print()
            print("allmorn --zim against allmorn + zimwriterfs: the first disc, -j %d, fastest of %d" % (
                args.threads, args.repeat))
            measure_zimwriterfs(build, cache, work, args, pictures, articles)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
