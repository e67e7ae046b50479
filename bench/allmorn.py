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
are printed too, which a busy machine disturbs less.

Usage: allmorn.py BUILD_DIR [--repeat N] [--jobs N]
"""
import argparse
import os
import resource
import shutil
import sys
import tempfile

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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--jobs", type=int, default=1, help="-j for all three programs (0: all cores)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    cache, manifest = bench.prepare(build, os.path.join(build, "bench-data"))
    articles = [e for e in manifest["litmorn"] if e["class"] == "all"][0]
    pictures = [e for e in manifest["pixmorn"] if e["class"] == "all"][0]
    work = tempfile.mkdtemp(prefix="morn-allmorn-bench-")
    try:
        disc = os.path.join(work, "disc")
        pict_dir, text_dir = os.path.join(disc, "PICT"), os.path.join(disc, "TEXT")
        os.makedirs(pict_dir)
        os.makedirs(text_dir)
        for name in ("pict.idx", "pict.dat"):
            shutil.copy(os.path.join(cache, pictures["dir"], name), pict_dir)
        for name in ("itemloc.dat", "item.dat"):
            shutil.copy(os.path.join(cache, articles["dir"], name), text_dir)
        threads = str(args.jobs)
        pixmorn, litmorn, allmorn = (bench.program_path(build, p) for p in ("pixmorn", "litmorn", "allmorn"))

        def separate():
            pictures_time, pictures_peak = bench.picture_run(pixmorn, pict_dir, work, threads)
            text_time, text_peak = bench.text_run(litmorn, text_dir, work, threads)
            return pictures_time + text_time, max(pictures_peak, text_peak)

        def rescue(*options):
            def measure():
                out = os.path.join(work, "rescue")
                result = bench.run([allmorn, "-j", threads] + list(options) + [disc, out], work)
                written = sum(len(files) for _, _, files in os.walk(out))
                if written < pictures["items"] + articles["items"]:
                    sys.exit("benchmark: allmorn wrote only %d files" % written)
                shutil.rmtree(out)
                return result
            return measure

        def gunzip():
            first = bench.gzip_run(os.path.join(cache, pictures["dir"], "decoded.gz"), work)
            second = bench.gzip_run(os.path.join(cache, articles["dir"], "decoded.gz"), work)
            return first[0] + second[0], max(first[1], second[1])

        measures = {"pixmorn + litmorn": separate, "allmorn": rescue(),
                    "allmorn --no-html --no-svg": rescue("--no-html", "--no-svg"), "gzip -d": gunzip}
        results = {name: [] for name in measures}
        for _ in range(max(1, args.repeat)):
            for name, measure in measures.items():  # in turns, so that a busy moment hits all alike
                results[name].append(timed(measure))

        mb = (pictures["bytes"] + articles["bytes"]) / 1e6
        print("allmorn benchmark: %d pictures (%.1f MB), %d articles (%.1f MB), -j %d, fastest of %d" % (
            pictures["items"], pictures["bytes"] / 1e6, articles["items"], articles["bytes"] / 1e6, args.jobs,
            args.repeat))
        base = min(r[0] for r in results["pixmorn + litmorn"])
        base_cpu = min(r[2] for r in results["pixmorn + litmorn"])
        print("%-28s %8s %8s %8s %12s %8s %12s" % ("run", "seconds", "MB/s", "peak MB", "vs separate", "CPU s",
                                                  "CPU vs sep."))
        for name, runs in results.items():
            seconds = min(r[0] for r in runs)
            cpu = min(r[2] for r in runs)
            print("%-28s %8.2f %8.1f %8.1f %11.2fx %8.2f %11.2fx" % (
                name, seconds, mb / seconds, max(r[1] for r in runs), seconds / base, cpu, cpu / base_cpu))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
