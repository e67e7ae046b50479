// The rescue as one ZIM file, the open format Kiwix reads on desktops,
// phones and e-readers (--zim FILE).
//
// The file holds the pages as the output directory has them, at the same
// paths, so every relative link of a page works in it unchanged: the
// index ("index.html", the main page), the article pages, the index and
// picture pages, the style sheet, the pictures with their SVG copies and
// thumbnails, the streams of compound files and the report. The article
// pages are titled with their article's title, and each article has one
// redirect to it, titled with its reading and its title
// (search_forms.h), so that typing the kana finds it among the title
// suggestions. libzim 8.1 suggests front articles alone and counts them
// as the book's articles, so the redirects are the front articles and
// the pages are not: Kiwix counts one article per article, and suggests
// each once. A directory of streams that the index links
// ("storage/X.cfb/") gets a page listing them.
//
// The full-text index is built by libzim through Xapian, from the text a
// reader sees of each article rather than its markup, with the other
// forms of its kana and letters a reader may type (search_forms.h). Japanese has no
// spaces between words, so Xapian finds words in it only through CJK
// n-grams: the setting for that (XAPIAN_CJK_NGRAM) is set in this process
// before the index is begun, and the Language metadata is "jpn", which
// readers built on libzim 8.2 and later take as their cue to cut a query
// into n-grams too. Xapian writes the index out every few hundred
// articles, so that the writer's memory does not grow with the disc, and
// the clusters are compressed at the zstd level asked for
// (--zim-compression, cluster_compression.h) rather than libzim's own.
//
// libzim writes the book and its two indexes in a directory of the run's
// own beside FILE (".allmorn-zim-XXXXXX"), and the finished book is
// renamed from there onto FILE once all is written; no other name beside
// FILE is ever touched. A file that is not finished, for whatever reason,
// leaves nothing: not under FILE, nor the directory.
//
// libzim works in a process of its own (zim_writer_process.h), which this
// one feeds through a socket (writer_protocol.h): Debian's libzim 8.1
// aborts its process on some of Xapian's errors and waits for ever once a
// full disk has stopped its cluster writer. A writer that ends, or takes
// nothing in for ten seconds while its disk has no room left, is stopped,
// and its directory removed; the rescue goes on without its ZIM file and
// says why. The writer ends with allmorn too, even when allmorn is
// killed, and removes its directory then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cluster_compression.h"
#include "mime_types.h"  // the type every entry is given with

namespace morn::all {

struct ZimSettings {
    std::string path;
    int threads = 1;                          // libzim's own workers, which compress and index
    int root = -1;                            // the output directory, where the files added are read
    int clusterLevel = kDefaultClusterLevel;  // zstd's level for the clusters
};

// What an entry is to a reader of the file.
enum class ZimEntry {
    kArticle,  // found by its text; its suggestion (addSuggestion) lists it
    kOther,    // any other page or file, which is none of these
};

// The metadata a library shows of the file.
struct ZimDescription {
    std::string title;
    std::string name;  // the short name libraries tell versions of one book by
    std::string description;
    std::string creator;
    std::string publisher;
    std::string date;  // YYYY-MM-DD
};

class ZimOutput {
public:
    ZimOutput();
    ~ZimOutput();  // a file not finished is dropped, its directory and all
    ZimOutput(const ZimOutput&) = delete;
    ZimOutput& operator=(const ZimOutput&) = delete;

    // Whether allmorn was built with libzim.
    static bool available();

    // Begins the file. Its directory and libzim's files in it are made at
    // once, so that a path that cannot be written is told before anything
    // is decoded.
    // False with `failure` ("cannot write ZIM FILE: REASON").
    bool start(const ZimSettings& settings, std::string& failure);

    // An HTML page at `path`, named `title`. An article's (`entry`)
    // `readerText` is what the full-text index gets; any other page is not
    // searched.
    void addPage(const std::string& path, const std::string& title, std::string html, ZimEntry entry,
                 std::string readerText = {});
    // A redirect from `path`, found by `title` among the suggestions and
    // counted as an article, to the entry at `target`.
    void addSuggestion(const std::string& path, const std::string& title, const std::string& target);
    // Anything else made in memory (the style sheet).
    void addBytes(const std::string& path, const std::string& mimeType, std::string bytes);
    // Any other file, by its path in the output directory, read when
    // libzim takes it; `mimeType` as the reader should get it.
    void addFile(const std::string& path, const std::string& mimeType);
    // Whether an entry was given for `path` already.
    bool has(const std::string& path) const;
    // The entries given so far, and among them the articles and the
    // suggestions.
    size_t entries() const;
    size_t articles() const;
    size_t suggestions() const;
    // How many of the entries given libzim is done with: their content
    // compressed or written, an article's text indexed. The writer counts
    // them as its threads go, in memory shared with this process, so
    // reading it costs nothing and waits for nothing.
    uint64_t entriesTaken() const;

    // Writes the metadata and the indexes and moves the file into place,
    // calling `waiting` about once a second meanwhile; when that says false
    // (the run is asked to stop) the file is given up. libzim's lines on
    // standard output are kept off it. False with `failure` when anything
    // failed on the way; nothing is left then.
    bool finish(const ZimDescription& description, const std::string& mainPath, std::string& failure,
                const std::function<bool()>& waiting = {});

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace morn::all
