#!/usr/bin/env python3
"""Benchmark of allmorn against pixmorn and litmorn on the same archives.

Builds a disc of one picture archive (pictures of 100 to 600 KB: JPEG-like,
EMF-like and run-heavy, as bench.py makes them) and one item archive of
articles of 1 to 8 KB, the size most articles have. Then, in turns, times
pixmorn over the pictures plus litmorn over the articles, allmorn over the
whole disc (with its pages and SVG, and with --no-html --no-svg), and
`gzip -d` of the same decoded bytes as a baseline; the fastest of --repeat
runs counts. The figure that matters is allmorn's time over the sum of
pixmorn's and litmorn's, with the same -j.

Usage: allmorn.py BUILD_DIR [--megabytes N] [--repeat N] [--jobs N]
(--jobs is passed as -j to allmorn, and to pixmorn and litmorn when they
accept it.)
"""
import argparse
import os
import random
import resource
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402  (the data makers and the timed run)


def cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(measure):
    """Elapsed seconds, peak MB and CPU seconds (user and system) of one
    measure: on a busy machine the CPU time is the steadier figure."""
    before = cpu_seconds()
    elapsed, peak = measure()
    return elapsed, peak, cpu_seconds() - before


def accepts_jobs(program):
    probe = subprocess.run([program, "-j", "1", "--help"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return probe.returncode == 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--megabytes", type=int, default=20, help="decoded size of each archive")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--jobs", type=int, default=1)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    target = args.megabytes * 1000 * 1000
    rng = random.Random(20261213)
    work = tempfile.mkdtemp(prefix="morn-allmorn-bench-")
    try:
        pictures, articles = [], []
        makers = (bench.jpeg_like, bench.emf_like, bench.jpeg_like, bench.runs_like)
        while sum(map(len, pictures)) < target:
            pictures.append(makers[len(pictures) % len(makers)](rng, rng.randrange(100_000, 600_000)))
        total = 0
        while total < target:
            data = bench.article(rng, rng.randrange(1_000, 8_000))
            articles.append(data)
            total += len(data)

        sources = os.path.join(work, "sources")
        os.makedirs(sources)
        specs, files = [], []
        for number, data in enumerate(pictures):
            path = os.path.join(sources, "p%04d" % number)
            with open(path, "wb") as f:
                f.write(data)
            specs.append("%08x=%s" % (0x5000 + number, path))
        for number, data in enumerate(articles):
            path = os.path.join(sources, "a%05d" % number)
            with open(path, "wb") as f:
                f.write(data)
            files.append(path)
        disc = os.path.join(work, "disc")
        pict_dir, text_dir = os.path.join(disc, "PICT"), os.path.join(disc, "TEXT")
        os.makedirs(pict_dir)
        os.makedirs(text_dir)
        mornpack = bench.program_path(build, "mornpack")
        subprocess.run([mornpack, "pict", pict_dir] + specs, check=True)
        # mornpack takes the files on its command line; pack in one call.
        subprocess.run([mornpack, "items", text_dir] + files, check=True)
        shutil.rmtree(sources)

        jobs = ["-j", str(args.jobs)]
        pixmorn, litmorn, allmorn = (bench.program_path(build, p) for p in ("pixmorn", "litmorn", "allmorn"))
        extractor_jobs = jobs if accepts_jobs(pixmorn) else []

        def separate():
            out = os.path.join(work, "separate")
            os.makedirs(out)
            pictures_time, pictures_peak = bench.run([pixmorn] + extractor_jobs + ["-p", pict_dir], out)
            with open(os.path.join(out, "articles.txt"), "wb") as sink:
                text_time, text_peak = bench.run([litmorn] + extractor_jobs + ["-e", text_dir, "-i", text_dir],
                                                 out, sink)
            shutil.rmtree(out)
            return pictures_time + text_time, max(pictures_peak, text_peak)

        def rescue(*options):
            def measure():
                out = os.path.join(work, "rescue")
                result = bench.run([allmorn] + jobs + list(options) + [disc, out], work)
                written = sum(len(f) for _, _, f in os.walk(out))
                if written < len(pictures) + len(articles):
                    sys.exit("benchmark: allmorn wrote %d files" % written)
                shutil.rmtree(out)
                return result
            return measure

        decoded = b"".join(pictures) + b"".join(articles)
        gz = os.path.join(work, "decoded.bin")
        with open(gz, "wb") as f:
            f.write(decoded)
        subprocess.run(["gzip", "-6", "-f", gz], check=True)

        def gunzip():
            with open(gz + ".out", "wb") as sink:
                result = bench.run(["gzip", "-dc", gz + ".gz"], work, sink)
            os.remove(gz + ".out")
            return result

        measures = {"pixmorn + litmorn": separate, "allmorn": rescue(), "allmorn --no-html --no-svg":
                    rescue("--no-html", "--no-svg"), "gzip -d": gunzip}
        results = {name: [] for name in measures}
        for _ in range(max(1, args.repeat)):
            for name, measure in measures.items():  # in turns, so that a busy moment hits all alike
                results[name].append(timed(measure))

        mb = len(decoded) / 1e6
        print("allmorn benchmark: %d pictures (%.1f MB), %d articles (%.1f MB), -j %d%s" % (
            len(pictures), sum(map(len, pictures)) / 1e6, len(articles), sum(map(len, articles)) / 1e6, args.jobs,
            "" if extractor_jobs else " (pixmorn and litmorn without -j: one thread)"))
        base = min(r[0] for r in results["pixmorn + litmorn"])
        base_cpu = min(r[2] for r in results["pixmorn + litmorn"])
        print("%-28s %9s %9s %9s %12s %9s %12s" % ("run", "seconds", "MB/s", "peak MB", "vs separate", "CPU s",
                                                  "CPU vs sep."))
        for name, runs in results.items():
            seconds = min(r[0] for r in runs)
            cpu = min(r[2] for r in runs)
            print("%-28s %9.2f %9.1f %9.1f %11.2fx %9.2f %11.2fx" % (
                name, seconds, mb / seconds, max(r[1] for r in runs), seconds / base, cpu, cpu / base_cpu))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
