// The script of the search box (search_index.h), as every rescue writes it.
//
// It works from file://, so it loads its data by <script src> alone: each
// file it adds calls back into mornSearch. Its fold() is foldForSearch of
// reading_order.cpp, rule for rule, since the keys it looks up were folded
// there; the browser test compares the two on a table of texts. Everything
// it shows from the data goes in as text (textContent), never as markup.
// The box is hidden in the page until this script shows it, so that a
// reader without script sees nothing that does not work.
#include "search_index.h"

namespace morn::all {

namespace {

// search() is written to be run again from the start: when it lacks a file it asks for it and
// returns, and that file's call to index or chunk runs it anew. The halving finds the first chunk
// whose first key is not before the needle, then steps back one, since matches may begin inside
// the chunk before. With first keys "a", "f", "m" and needle "ga", `low` ends at 2 and reading
// starts at chunk 1; a prefix search stops at "m", which neither starts with "ga" nor sorts before
// it. `seen` keeps an article with two matching keys to one result.
constexpr const char* kSearchScript =
    R"js(// allmorn's search box: titles and readings by prefix, exactly or by suffix.
(function () {
  "use strict";
  var MOST = 100;
  // Half-width katakana U+FF66..U+FF9D as their full-width forms.
  var HALF = "ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン";
  var VOICEABLE = "かきくけこさしすせそたちつてとはひふへほ", SEMI_VOICEABLE = "はひふへほ";

  function voicedForm(kana, semi) {
    var k = String.fromCharCode(kana);
    if (semi) return SEMI_VOICEABLE.indexOf(k) >= 0 ? kana + 2 : 0;
    if (k === "う") return 0x3094;
    return VOICEABLE.indexOf(k) >= 0 ? kana + 1 : 0;
  }

  // Katakana as hiragana (a half-width voicing mark joined to its kana),
  // full-width Latin, digits and signs as ASCII, the ideographic space as a
  // space, capitals as small letters: foldForSearch.
  function fold(text) {
    var out = "", last = 0;
    for (var ch of text) {
      var c = ch.codePointAt(0);
      if (c >= 0xFF66 && c <= 0xFF9D) c = HALF.charCodeAt(c - 0xFF66);
      if ((c >= 0x30A1 && c <= 0x30F6) || c === 0x30FD || c === 0x30FE) c -= 0x60;
      var voiced = c === 0x3099 || c === 0x309B || c === 0xFF9E;
      var semi = c === 0x309A || c === 0x309C || c === 0xFF9F;
      if (last && (voiced || semi)) {
        var joined = voicedForm(last, semi);
        if (joined) {
          out = out.slice(0, -1) + String.fromCharCode(joined);
          last = 0;
          continue;
        }
      }
      if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
      if (c === 0x3000) c = 0x20;
      if (c >= 0x41 && c <= 0x5A) c += 0x20;
      out += String.fromCodePoint(c);
      last = c >= 0x3041 && c <= 0x3096 ? c : 0;
    }
    return out;
  }

  function backwards(text) { return Array.from(text).reverse().join(""); }

  // The keys were sorted by code point; UTF-16 units compare so once the
  // surrogates are moved above the rest of the plane.
  function unit(u) { return u >= 0xD800 && u < 0xE000 ? u + 0x2000 : u >= 0xE000 ? u - 0x800 : u; }
  function before(a, b) {
    for (var i = 0; i < a.length && i < b.length; i++) {
      var x = a.charCodeAt(i), y = b.charCodeAt(i);
      if (x !== y) return unit(x) < unit(y);
    }
    return a.length < b.length;
  }

  var form = document.querySelector("form.search");
  var data = null, chunks = {p: [], s: []}, asked = {}, failed = false, shownFor = null;
  window.mornSearch = {
    fold: fold,
    index: function (index) { data = index; search(); },
    chunk: function (kind, number, records) { chunks[kind][number] = records; search(); }
  };
  if (!form) return;
  var box = form.querySelector("input[type=search]"), results = form.querySelector(".search-results");
  var root = form.getAttribute("data-root") || "";

  function load(name) {
    if (asked[name]) return;
    asked[name] = true;
    var script = document.createElement("script");
    script.src = root + "search/" + name + ".js";
    script.onerror = function () { failed = true; search(); };
    document.head.appendChild(script);
  }

  function say(text) {
    var p = document.createElement("p");
    p.className = "search-note";
    p.textContent = text;
    results.appendChild(p);
  }

  function matches(folded, query, mode) {
    if (!folded) return false;
    if (mode === "exact") return folded === query;
    return mode === "suffix" ? folded.endsWith(query) : folded.startsWith(query);
  }

  function show(found, more) {
    results.textContent = "";
    if (!found.length) { say(form.getAttribute("data-no-match")); return; }
    // The encyclopaedias each entry is found in: named where there are two.
    var books = {}, list = document.createElement("ul");
    found.forEach(function (r) {
      var t = r[0] + "\u0000" + r[1];
      books[t] = books[t] || {};
      books[t][r[2]] = true;
    });
    found.forEach(function (r) {
      var li = document.createElement("li"), a = document.createElement("a");
      a.href = root + data.books[r[2]].pages + r[3] + ".html";
      a.textContent = r[1] && r[0] ? r[1] + "【" + r[0] + "】" : r[0] || r[1];
      li.appendChild(a);
      if (Object.keys(books[r[0] + "\u0000" + r[1]]).length > 1) {
        var book = document.createElement("span");
        book.className = "search-book";
        book.textContent = data.books[r[2]].name;
        li.appendChild(book);
      }
      list.appendChild(li);
    });
    results.appendChild(list);
    if (more) say(form.getAttribute("data-more"));
  }

  // The search of what the box says now; run again as each file it needs
  // comes in, so a late file never shows results of an older query. The
  // results already shown for it stay as they are: the box's change event
  // comes as the reader presses on a result, which must not be replaced
  // under the pointer.
  function search() {
    var mode = (form.querySelector("input[name=mode]:checked") || {}).value || "prefix";
    var query = fold(box.value).trim();
    if (mode + "\u0000" + query === shownFor) return;
    shownFor = null;
    if (!query) { results.textContent = ""; return; }
    if (failed) { results.textContent = ""; say(form.getAttribute("data-unavailable")); return; }
    if (!data) { load("index"); return; }
    var kind = mode === "suffix" ? "s" : "p", firsts = data[kind];
    var needle = kind === "s" ? backwards(query) : query;
    var low = 0, high = firsts.length;
    while (low < high) {
      var middle = (low + high) >> 1;
      if (before(firsts[middle], needle)) low = middle + 1; else high = middle;
    }
    var start = Math.max(0, low - 1), found = [], seen = {}, more = false;
    for (var c = start; c < firsts.length && !more; c++) {
      // Past the keys that start with the needle (or, searched exactly,
      // past the needle itself): nothing further matches.
      if (c > start && (mode === "exact" ? before(needle, firsts[c])
                                        : !firsts[c].startsWith(needle) && !before(firsts[c], needle))) break;
      var records = chunks[kind][c];
      if (!records) { load(kind + c); return; }
      for (var r = 0; r + 3 < records.length; r += 4) {
        var title = records[r], reading = records[r + 1], place = records[r + 2] + ":" + records[r + 3];
        if (seen[place] || !(matches(fold(title), query, mode) || matches(fold(reading), query, mode))) continue;
        if (found.length === MOST) { more = true; break; }
        seen[place] = true;
        found.push([title, reading, records[r + 2], records[r + 3]]);
      }
    }
    show(found, more);
    shownFor = mode + "\u0000" + query;
  }

  form.addEventListener("submit", function (event) { event.preventDefault(); search(); });
  form.addEventListener("input", search);
  form.addEventListener("change", search);
  box.addEventListener("focus", function () { if (!data) load("index"); });
  form.hidden = false;
  // The box now takes room above the page: an entry the link named (the
  // index's "#i12") is brought back into view.
  var named = location.hash && document.getElementById(decodeURIComponent(location.hash.slice(1)));
  if (named) named.scrollIntoView();
})();
)js";

}  // namespace

std::string searchScript() { return kSearchScript; }

}  // namespace morn::all
