#!/usr/bin/env python3
"""Benchmark of the pages' search box on a disc of 100,000 articles.

Generates once (kept in BUILD_DIR/bench-data/search, keyed by this script
and mornpack) an item archive of --articles articles (100,000 by default)
shaped like an encyclopaedia's index: titles of one to three of bench.py's
words with a number where they would repeat, about a fifth in katakana and
a few in Latin letters, each with a YOMI1 reading in kana, and a short
body. allmorn rescues it once; then the figures:

- the search box's files: search.js (every page loads it), index.js
  (loaded when the reader first uses the box), the chunks (count, median and
  largest, and all of them together);
- the time to the first result in headless Chromium from file://, on an
  article's page three directories down: from the moment the query is put
  into the box to the results (or 該当なし) in the page, with the cache
  off. "cold" is a page just opened, whose first search loads index.js and
  a chunk; "warm" the same query again with another mode and back, on the
  same page. The fastest and the median of --repeat runs per query, and the
  bytes the cold search loaded.

Usage: search.py BUILD_DIR [--articles N] [--repeat N] [--threads N]
"""
import argparse
import hashlib
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(REPO, "tests", "support"))
import bench  # noqa: E402  (the words, the timed run, the paths of the programs)
import browser  # noqa: E402  (the driver of headless Chromium)

HIRAGANA = [chr(c) for c in range(0x3042, 0x3094) if chr(c) not in "ぃぅぇぉゃゅょっゎゐゑ"]
LATIN = ("DNA", "CPU", "NATO", "UNESCO", "GDP", "LED", "OS", "AI", "PC", "TV")


def katakana(text):
    return "".join(chr(ord(c) + 0x60) if "\u3041" <= c <= "\u3096" else c for c in text)


def kana_word(rng, low, high):
    return "".join(rng.choice(HIRAGANA) for _ in range(rng.randrange(low, high + 1)))


def entries(rng, count):
    """(title, reading) of every article, as an encyclopaedia's might be."""
    words = [w for w in bench.WORDS if len(w) >= 2 and not any("\u3041" <= c <= "\u30ff" for c in w)]
    readings = {w: kana_word(rng, 2, 5) for w in words}
    seen = {}
    made = []
    for _ in range(count):
        roll = rng.random()
        if roll < 0.2:
            reading = kana_word(rng, 3, 8)
            title = katakana(reading)
        elif roll < 0.23:
            title = rng.choice(LATIN) + str(rng.randrange(1, 100))
            reading = kana_word(rng, 3, 8)
        else:
            parts = [rng.choice(words) for _ in range(rng.choice((1, 2, 2, 2, 3)))]
            title = "".join(parts)
            reading = "".join(readings[p] for p in parts)
        repeat = seen.get(title, 0)
        seen[title] = repeat + 1
        if repeat:
            title += str(repeat + 1)
            reading += str(repeat + 1)
        made.append((title, reading))
    return made


def article(title, reading, number):
    text = ("<TITLE ID=\"C%07d\">%s</TITLE>\r\n<YOMI1>%s</YOMI1>\r\n<BODY>\r\n%sは、百科事典の項目である。\r\n"
            "</BODY>\r\n" % (number, title, reading, title))
    return text.encode("cp932")


def make_disc(build, cache_root, count):
    """The disc, made once and kept; its path and its entries."""
    key = hashlib.sha256((bench.file_digest(__file__) + bench.file_digest(bench.program_path(build, "mornpack")) +
                          str(count)).encode()).hexdigest()[:16]
    cache = os.path.join(cache_root, key)
    disc = os.path.join(cache, "disc")
    listed = os.path.join(cache, "entries.json")
    if os.path.exists(listed):
        with open(listed, encoding="utf-8") as f:
            return disc, json.load(f)
    shutil.rmtree(cache_root, ignore_errors=True)
    start = time.perf_counter()
    made = entries(random.Random(20270105), count)
    work = os.path.join(cache, "items")
    os.makedirs(work)
    for number, (title, reading) in enumerate(made):
        with open(os.path.join(work, str(number)), "wb") as f:
            f.write(article(title, reading, number))
    text = os.path.join(disc, "DATA", "TEXT")
    os.makedirs(text)
    # Short names, run in the items' directory: 100,000 of them fit on a command line.
    subprocess.run([bench.program_path(build, "mornpack"), "items", os.path.abspath(text)] +
                   [str(n) for n in range(count)], cwd=work, check=True)
    shutil.rmtree(work)
    with open(listed, "w", encoding="utf-8") as f:
        json.dump(made, f, ensure_ascii=False)
    print("disc of %d articles generated and packed in %.1f s (kept in %s)" % (count, time.perf_counter() - start,
                                                                              cache))
    return disc, made


# Puts the query into the box as typing does and waits for what the search
# shows; the milliseconds between, and what it showed.
MEASURE = """(async () => {
  const form = document.querySelector('form.search'), box = form.querySelector('input[type=search]');
  const results = form.querySelector('.search-results');
  form.querySelector('input[value=%(mode)s]').checked = true;
  results.textContent = '';
  const shown = new Promise(resolve => new MutationObserver((changes, observer) => {
    if (results.querySelector('li, .search-note')) { observer.disconnect(); resolve(); }
  }).observe(results, {childList: true, subtree: true}));
  const start = performance.now();
  box.value = %(query)s;
  box.dispatchEvent(new Event('input', {bubbles: true}));
  await shown;
  return {ms: performance.now() - start, results: results.querySelectorAll('li').length,
          loaded: [...document.scripts].map(s => s.getAttribute('src'))};
})()"""


def measure_browser(out, page, queries, repeat):
    work = tempfile.mkdtemp(prefix="morn-search-bench-")
    chromium = browser.Chromium(os.environ.get("MORN_CHROMIUM", "/usr/bin/chromium"),
                                os.path.join(work, "chromium.log"))
    rows = []
    try:
        chromium.start()
        tab = browser.Tab(chromium)
        tab.call("Network.enable")
        tab.call("Network.setCacheDisabled", {"cacheDisabled": True})
        for label, mode, query in queries:
            cold, warm = [], []
            for _ in range(repeat):
                tab.open(os.path.join(out, page))
                first = tab.evaluate(MEASURE % {"mode": mode, "query": json.dumps(query)})
                other = "exact" if mode != "exact" else "prefix"
                tab.evaluate(MEASURE % {"mode": other, "query": json.dumps(query)})
                again = tab.evaluate(MEASURE % {"mode": mode, "query": json.dumps(query)})
                cold.append(first["ms"])
                warm.append(again["ms"])
            directory = os.path.dirname(os.path.join(out, page))
            loaded = sum(os.path.getsize(os.path.normpath(os.path.join(directory, src))) for src in first["loaded"])
            rows.append((label, mode, query, first["results"], min(cold), statistics.median(cold), min(warm),
                         statistics.median(warm), loaded, len(first["loaded"])))
    finally:
        chromium.stop()
        shutil.rmtree(work, ignore_errors=True)
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("--articles", type=int, default=100_000)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--threads", type=int, default=os.cpu_count())
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    disc, made = make_disc(args.build, os.path.join(args.build, "bench-data", "search"), args.articles)
    work = tempfile.mkdtemp(prefix="morn-search-bench-")
    try:
        out = os.path.join(work, "rescue")
        seconds, peak = bench.run([bench.program_path(args.build, "allmorn"), "-j", str(args.threads), disc, out],
                                  work)
        print("allmorn over %d articles: %.1f s, peak %.0f MB" % (len(made), seconds, peak))
        search = os.path.join(out, "search")
        chunks = sorted(os.path.getsize(os.path.join(search, n)) for n in os.listdir(search)
                        if n[0] in "ps" and n.endswith(".js"))
        print()
        print("| file | size |")
        print("|---|---|")
        print("| search.js (every page) | %.1f KB |" % (os.path.getsize(os.path.join(search, "search.js")) / 1e3))
        print("| index.js (first use) | %.1f KB |" % (os.path.getsize(os.path.join(search, "index.js")) / 1e3))
        print("| chunks: %d, median | %.1f KB |" % (len(chunks), statistics.median(chunks) / 1e3))
        print("| chunks: largest | %.1f KB |" % (chunks[-1] / 1e3))
        print("| all the search's files | %.1f MB |" % (sum(chunks) / 1e6 + (
            os.path.getsize(os.path.join(search, "search.js")) + os.path.getsize(os.path.join(search, "index.js")))
            / 1e6))
        rng = random.Random(7)
        # One whose title ends in a kanji, for the suffix search.
        title, reading = rng.choice([e for e in made if not e[0][-1].isascii() and e[0][-1] >= "\u4e00"])
        queries = [("one kana", "prefix", "か"), ("one kana", "exact", "か"), ("a reading", "prefix", reading[:3]),
                   ("its reading in katakana", "exact", katakana(reading)), ("a title", "exact", title),
                   ("its last kanji", "suffix", title[-1]), ("nothing", "prefix", "ゔゔゔ")]
        page = "articles/DATA/TEXT/%d.html" % rng.randrange(len(made))
        rows = measure_browser(out, page, queries, max(1, args.repeat))
        print()
        print("time to the first result from %s (fastest / median of %d, ms):" % (page, args.repeat))
        print()
        print("| query | mode | results | cold | warm | scripts the cold page loaded |")
        print("|---|---|---|---|---|---|")
        for label, mode, query, results, cold, cold_median, warm, warm_median, loaded, files in rows:
            print("| %s (%s) | %s | %d | %.1f / %.1f | %.1f / %.1f | %.1f KB in %d files |" % (
                label, query, mode, results, cold, cold_median, warm, warm_median, loaded / 1e3, files))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
