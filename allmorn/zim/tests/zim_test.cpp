// allmorn --zim as a Kiwix user gets it: the file opens, passes zimcheck,
// holds every page at its path, and finds articles by Japanese words and
// by their readings; paths that cannot be written fail before anything is
// decoded, and a full disk leaves nothing behind. zstd's level changes
// the file's size and nothing in it. Links planted beside
// FILE lead nowhere, and the writer neither outlives allmorn nor hides
// the signal that ended it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zim/archive.h>
#include <zim/item.h>
#include <zim/search.h>
#include <zim/suggestion.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "allmorn_test_support.h"
#include "file_io.h"
#include "raw_sectors.h"
#include "run_program.h"
#include "scratch_mount.h"
#include "temp_dir.h"
#include "writer_protocol.h"
#include "zim_output.h"
#include "zim_writer_process.h"

namespace fs = std::filesystem;

namespace morn::all {
namespace {

using morn::test::readBytes;
using morn::test::TempDir;
using morn::test::writeBytes;
using test::ProgramRun;
using test::readTree;
using test::runAllmorn;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::set<std::string> titlesFound(zim::SearchResultSet results) {
    std::set<std::string> titles;
    for (auto result = results.begin(); result != results.end(); ++result) titles.insert(result.getTitle());
    return titles;
}

// The names in `directory`, not followed.
std::set<std::string> namesIn(const std::string& directory) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

std::set<std::string> entryPaths(const zim::Archive& archive) {
    std::set<std::string> paths;
    for (const zim::Entry& entry : archive.iterByPath()) paths.insert(entry.getPath());
    return paths;
}

class SampleZimTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!ZimOutput::available()) return;
        scratch_ = new TempDir;
        test::makeSampleDisc(scratch_->file("disc"));
        run_ = new ProgramRun(runAllmorn({"-j", "2", "--zim", zim(), "--zim-title", "百科事典",
                                          scratch_->file("disc"), scratch_->file("out")}));
    }
    static void TearDownTestSuite() {
        delete run_;
        delete scratch_;
    }
    void SetUp() override {
        if (!ZimOutput::available()) GTEST_SKIP() << "allmorn was built without libzim";
    }
    static std::string zim() { return scratch_->file("rescue.zim"); }

    static TempDir* scratch_;
    static ProgramRun* run_;
};

TempDir* SampleZimTest::scratch_ = nullptr;
ProgramRun* SampleZimTest::run_ = nullptr;

// The sample disc's one damaged article is the run's one failure.
void expectOnlyTheDamagedArticleFailed(const ProgramRun& run, const std::string& report) {
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(contains(report, "Failed (1):\n  item 5 of DATA/TEXT/itemloc.dat")) << report;
}

TEST_F(SampleZimTest, EveryPageAndFileIsThereAtItsPathAndZimcheckPassesIt) {
    const std::string report = readBytes(scratch_->file("out/report.txt"));
    expectOnlyTheDamagedArticleFailed(*run_, report);
    EXPECT_TRUE(contains(report, "ZIM file for Kiwix: " + zim())) << report;
    for (const char* leftover : {".tmp", "_title.idx.tmp", "_fulltext.idx.tmp"})
        EXPECT_FALSE(fs::exists(zim() + leftover)) << leftover;
    zim::Archive archive(zim());
    EXPECT_EQ(archive.getMainEntry().getItem(true).getPath(), "index.html");
    // What the output directory holds, but the texts and the list of
    // files, is in the ZIM file at the same path, so links work alike.
    const std::set<std::string> paths = entryPaths(archive);
    for (const auto& file : readTree(scratch_->file("out"))) {
        const std::string& path = file.first;
        if (path.back() == '/' || (path.size() > 4 && path.compare(path.size() - 4, 4, ".txt") == 0))
            continue;
        EXPECT_EQ(paths.count(path), 1u) << path;
    }
    // The search box's script is served as one, so that the box works in
    // Kiwix as on the disk.
    EXPECT_EQ(archive.getEntryByPath("search/search.js").getItem().getMimetype(), "text/javascript");
    // A compound file's directory, which the index links, lists its streams.
    const std::string listing =
        archive.getEntryByPath("storage/DATA/DOCS/boxmorn-sample.cfb/").getItem().getData();
    EXPECT_TRUE(contains(listing, "href=\"Articles/0001/Contents\"")) << listing;
    EXPECT_EQ(archive.getMetadata("Language"), "jpn");
    EXPECT_EQ(archive.getMetadata("Title"), "百科事典");
    // The main page is headed by the book's title.
    const std::string mainPage = archive.getMainEntry().getItem(true).getData();
    EXPECT_TRUE(contains(mainPage, "<title>百科事典</title>")) << mainPage;
    EXPECT_TRUE(contains(mainPage, "<h1>百科事典</h1>")) << mainPage;
    EXPECT_EQ(archive.getMainEntry().getItem(true).getTitle(), "百科事典");
    EXPECT_TRUE(contains(archive.getMetadata("Description"), "disc から救出した記事と図版: 記事 "))
        << archive.getMetadata("Description");
    EXPECT_EQ(archive.getMetadata("Name"), "allmorn_ja_disc");
    EXPECT_TRUE(archive.hasIllustration(48));

    // Debian's zim-tools.
    const std::string zimcheck = "/usr/bin/zimcheck";
    if (!fs::exists(zimcheck)) GTEST_SKIP() << "no " << zimcheck << " here";
    ProgramRun check = morn::test::runProgram(zimcheck, {"-A", zim()});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
}

// Found by a word of its body, a two-character one as the n-grams of
// indexing cut it; found by its reading among the title suggestions; never
// by the markup, which a reader does not see.
TEST_F(SampleZimTest, ArticlesAreFoundByTheirWordsAndReadingsNotByTheirMarkup) {
    zim::Archive archive(zim());
    zim::Searcher searcher(archive);
    EXPECT_EQ(titlesFound(searcher.search(zim::Query("火山")).getResults(0, 10)),
              std::set<std::string>{"富士山(ふじさん)"});
    // The quote a result shows is of the words too, not of the markup the
    // page keeps for its switch, nor of its navigation.
    zim::SearchResultSet volcano = searcher.search(zim::Query("火山")).getResults(0, 10);
    ASSERT_NE(volcano.begin(), volcano.end());
    const std::string snippet = volcano.begin().getSnippet();
    EXPECT_TRUE(contains(snippet, "火山")) << snippet;
    for (const char* source :
         {"BOLD", "SBREAK", "REFID", "&lt;", "<CR>", "show markup", "index", "検索", "前方一致"})
        EXPECT_FALSE(contains(snippet, source)) << source << " in " << snippet;
    EXPECT_TRUE(titlesFound(searcher.search(zim::Query("BOLD")).getResults(0, 10)).empty());
    EXPECT_TRUE(titlesFound(searcher.search(zim::Query("REFID")).getResults(0, 10)).empty());
    zim::SuggestionSearcher suggestions(archive);
    std::set<std::string> suggested;
    for (const zim::SuggestionItem& item : suggestions.suggest("さく").getResults(0, 10))
        suggested.insert(item.getPath());
    EXPECT_EQ(suggested.count("readings/articles/DATA/TEXT/1.html"), 1u);
    zim::Entry reading = archive.getEntryByPath("readings/articles/DATA/TEXT/1.html");
    EXPECT_TRUE(reading.isRedirect());
    EXPECT_EQ(reading.getItem(true).getTitle(), "桜(さくら)");
}

// Kiwix counts the book's front articles as its articles: one for each
// article's page, its suggestion, and none for the index, picture and
// listing pages.
TEST_F(SampleZimTest, CountsEachArticleOnceByItsSuggestion) {
    zim::Archive archive(zim());
    size_t pages = 0;
    for (const zim::Entry& entry : archive.iterByPath()) {
        const std::string path = entry.getPath();
        if (path.rfind("articles/", 0) != 0 || !contains(path, ".html")) continue;
        ++pages;
        EXPECT_TRUE(archive.hasEntryByPath("readings/" + path)) << path;
    }
    EXPECT_GT(pages, 0u);
    EXPECT_EQ(archive.getArticleCount(), pages);
}

TEST(AllmornZim, WithoutHtmlThePagesGoIntoTheZimFileAlone) {
    if (!ZimOutput::available()) GTEST_SKIP() << "allmorn was built without libzim";
    TempDir scratch;
    test::makeSampleDisc(scratch.file("disc"));
    ProgramRun run = runAllmorn(
        {"--no-html", "--zim", scratch.file("only.zim"), scratch.file("disc"), scratch.file("out")});
    expectOnlyTheDamagedArticleFailed(run, readBytes(scratch.file("out/report.txt")));
    for (const auto& file : readTree(scratch.file("out")))
        EXPECT_FALSE(file.first.find(".html") != std::string::npos) << file.first;
    zim::Archive archive(scratch.file("only.zim"));
    const std::set<std::string> paths = entryPaths(archive);
    for (const char* path :
         {"index.html", "style.css", "articles/DATA/TEXT/0.html", "pictures/DATA/PICT/index.html",
          "pictures/DATA/PICT/1a2b0001.jpg", "report.txt", "search/search.js", "search/index.js"})
        EXPECT_EQ(paths.count(path), 1u) << path;
    EXPECT_TRUE(contains(readBytes(scratch.file("out/report.txt")), "they are in the ZIM file"));
}

// With --lang en the book's own words are English, in its pages and in
// what a library shows of it, and --title names it and heads its main page.
TEST(AllmornZim, WithLangEnTheBookSpeaksEnglishUnderItsTitle) {
    if (!ZimOutput::available()) GTEST_SKIP() << "allmorn was built without libzim";
    TempDir scratch;
    ProgramRun run = runAllmorn({"--lang", "en", "--title", "Samples", "--zim", scratch.file("en.zim"),
                                 test::kSourceDir + "/samples", scratch.file("out")});
    ASSERT_EQ(run.status, 0) << run.err;
    zim::Archive archive(scratch.file("en.zim"));
    EXPECT_EQ(archive.getMetadata("Title"), "Samples");
    EXPECT_TRUE(contains(archive.getMetadata("Description"), "Articles and pictures rescued from samples: "))
        << archive.getMetadata("Description");
    const std::string mainPage = archive.getMainEntry().getItem(true).getData();
    for (const char* said :
         {"<h1>Samples</h1>", "<h2>Articles (", "<h2>Pictures</h2>", "<h2>Compound files</h2>"})
        EXPECT_TRUE(contains(mainPage, said)) << said << " in " << mainPage;
    const std::string listing = archive.getEntryByPath("storage/boxmorn-sample.cfb/").getItem().getData();
    EXPECT_TRUE(contains(listing, ">index</a>")) << listing;
    EXPECT_FALSE(contains(listing + mainPage, "索引"));
}

// zstd's level changes the file's size alone: every entry a reader gets is
// the same at the fastest level and at libzim's own. The sizes differ only
// if libzim's clusters were compressed at the level asked for.
TEST(AllmornZim, TheCompressionLevelChangesTheSizeAndNoEntry) {
    if (!ZimOutput::available()) GTEST_SKIP() << "allmorn was built without libzim";
    TempDir scratch;
    test::makeSampleDisc(scratch.file("disc"));
    // One path for both, as the report names it.
    const std::string book = scratch.file("book.zim");
    for (const char* level : {"fast", "small"}) {
        ProgramRun run = runAllmorn({"-j", "2", "--zim", book, "--zim-compression", level,
                                     scratch.file("disc"), scratch.file("out")});
        const std::string report = readBytes(scratch.file("out/report.txt"));
        expectOnlyTheDamagedArticleFailed(run, report);
        EXPECT_FALSE(contains(report, "libzim's own zstd level")) << report;
        fs::rename(book, scratch.file(std::string(level) + ".zim"));
    }
    EXPECT_GT(fs::file_size(scratch.file("fast.zim")), fs::file_size(scratch.file("small.zim")));
    zim::Archive fast(scratch.file("fast.zim"));
    zim::Archive small(scratch.file("small.zim"));
    ASSERT_EQ(entryPaths(fast), entryPaths(small));
    for (const zim::Entry& entry : fast.iterByPath()) {
        const zim::Entry other = small.getEntryByPath(entry.getPath());
        EXPECT_EQ(entry.getTitle(), other.getTitle()) << entry.getPath();
        EXPECT_EQ(entry.isRedirect(), other.isRedirect()) << entry.getPath();
        if (entry.isRedirect()) {
            EXPECT_EQ(entry.getRedirectEntry().getPath(), other.getRedirectEntry().getPath())
                << entry.getPath();
            continue;
        }
        EXPECT_EQ(entry.getItem().getMimetype(), other.getItem().getMimetype()) << entry.getPath();
        EXPECT_TRUE(std::string(entry.getItem().getData()) == std::string(other.getItem().getData()))
            << entry.getPath();
    }
}

// A disc read in place names its ZIM file by its label; the ZIM file may
// not take the image's own place.
TEST(AllmornZim, DiscImageGivesItsLabelAndIsNeverReplaced) {
    if (!ZimOutput::available()) GTEST_SKIP() << "allmorn was built without libzim";
    TempDir scratch;
    const std::string image = scratch.file("samples.iso");
    ASSERT_EQ(morn::test::makeIsoImage(test::kSourceDir + "/samples", image, morn::test::IsoNames::Joliet,
                                       "SAMPLES"),
              "");
    ProgramRun run = runAllmorn({"--no-html", "--zim", scratch.file("disc.zim"), image, scratch.file("out")});
    ASSERT_EQ(run.status, 0) << run.err;
    zim::Archive archive(scratch.file("disc.zim"));
    EXPECT_EQ(archive.getMetadata("Title"), "SAMPLES");
    EXPECT_TRUE(contains(archive.getMainEntry().getItem(true).getData(), "<h1>SAMPLES</h1>"));
    EXPECT_EQ(archive.getMetadata("Name"), "allmorn_ja_samples");

    const std::string before = readBytes(image);
    run = runAllmorn({"--zim", image, image, scratch.file("again")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "allmorn: the ZIM file " + image + " would replace the disc image " + image + "\n");
    EXPECT_EQ(readBytes(image), before);
    EXPECT_FALSE(fs::exists(scratch.file("again")));

    // Nor that of the sectors a cue sheet reads.
    const std::string cue =
        morn::test::writeBinAndCue(before, morn::test::RawTrackMode::Mode1, scratch.path(), "raw");
    const std::string bin = scratch.file("raw.bin");
    const std::string sectors = readBytes(bin);
    for (const std::string& source : {cue, bin}) {
        run = runAllmorn({"--zim", bin, source, scratch.file("again")});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "allmorn: the ZIM file " + bin + " would replace " +
                               (source == bin ? "the disc image " : "the disc image's file ") + bin + "\n");
    }
    EXPECT_EQ(readBytes(bin), sectors);
    EXPECT_FALSE(fs::exists(scratch.file("again")));
}

// Told before anything is made: OUTDIR is not even created. A ZIM file
// takes the place of what is at its path, so it may not take that of
// SOURCE's files or of what the rescue writes.
TEST(AllmornZim, PathsThatCannotBeWrittenOrWouldReplaceTheRescuesOwnFailAtOnce) {
    if (!ZimOutput::available()) GTEST_SKIP() << "allmorn was built without libzim";
    TempDir scratch;
    test::makeSampleDisc(scratch.file("disc"));
    fs::create_directories(scratch.file("a directory"));
    const std::string out = scratch.file("out");
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {scratch.file("missing/rescue.zim"),
         "cannot write ZIM " + scratch.file("missing/rescue.zim") + ": No such file or directory"},
        {scratch.file("a directory"),
         "cannot write ZIM " + scratch.file("a directory") + ": it is a directory"},
        {out + "/report.txt",
         "the ZIM file " + out + "/report.txt would replace OUTDIR/report.txt, which the rescue writes"},
        {out + "/allmorn-files.txt",
         "the ZIM file " + out +
             "/allmorn-files.txt would replace OUTDIR/allmorn-files.txt, which the "
             "rescue writes"},
        {out + "/pictures/book.zim",
         "the ZIM file " + out + "/pictures/book.zim lies inside OUTDIR/pictures, which the rescue writes"},
        {out + "/search/book.zim",
         "the ZIM file " + out + "/search/book.zim lies inside OUTDIR/search, which the rescue writes"},
        {scratch.file("disc/DATA/PICT/pict.idx"),
         "the ZIM file " + scratch.file("disc/DATA/PICT/pict.idx") +
             " lies inside SOURCE; a rescue never writes into SOURCE"},
        {scratch.file("disc/new.zim"), "the ZIM file " + scratch.file("disc/new.zim") +
                                           " lies inside SOURCE; a rescue never writes into SOURCE"},
    };
    const std::map<std::string, std::string> disc = readTree(scratch.file("disc"));
    for (const auto& example : cases) {
        ProgramRun run = runAllmorn({"--zim", example.path, scratch.file("disc"), out});
        EXPECT_EQ(run.status, 1) << example.path;
        EXPECT_EQ(run.err, "allmorn: " + example.message + "\n");
        EXPECT_FALSE(fs::exists(out)) << example.path;
    }
    EXPECT_EQ(readTree(scratch.file("disc")), disc);

    // Beside the rescue in an OUTDIR made for it is where a ZIM file may go.
    ProgramRun run = runAllmorn({"--zim", out + "/rescue.zim", scratch.file("disc"), out});
    EXPECT_EQ(run.status, 2) << run.err;  // the sample's one damaged item
    EXPECT_TRUE(fs::is_regular_file(out + "/rescue.zim"));
}

// The rescue itself stands; the ZIM file is a failure of the run, said in
// the report, and neither it nor libzim's temporaries stay.
TEST(AllmornZim, FullDiskWhileTheZimIsWrittenLeavesNothingOfIt) {
    if (!ZimOutput::available()) GTEST_SKIP() << "allmorn was built without libzim";
    morn::test::ScratchMount disk = morn::test::ScratchMount::tmpfs(64 << 10);
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason();
    TempDir scratch;
    test::makeSampleDisc(scratch.file("disc"));
    ProgramRun run =
        runAllmorn({"--zim", disk.file("rescue.zim"), scratch.file("disc"), scratch.file("out")});
    EXPECT_EQ(run.status, 2) << run.err;
    const std::string report = readBytes(scratch.file("out/report.txt"));
    EXPECT_TRUE(contains(report, "ZIM file: cannot write ZIM " + disk.file("rescue.zim") + ": ")) << report;
    EXPECT_TRUE(contains(report, "No space left on device")) << report;
    EXPECT_TRUE(fs::is_empty(disk.path()));
    EXPECT_TRUE(fs::exists(scratch.file("out/articles/DATA/TEXT/0.html")));
}

// libzim and Xapian once worked under names derived from FILE and
// followed what stood there: a link to a file had it overwritten, one to
// a directory had its tree removed. Whatever is planted beside FILE stays
// as it was, and leads nowhere.
TEST(AllmornZim, LinksPlantedBesideTheZimFileAreLeftAlone) {
    if (!ZimOutput::available()) GTEST_SKIP() << "allmorn was built without libzim";
    TempDir scratch;
    test::makeSampleDisc(scratch.file("disc"));
    fs::create_directories(scratch.file("elsewhere/tree/deeper"));
    morn::test::writeBytes(scratch.file("elsewhere/precious.txt"), "not to be overwritten");
    morn::test::writeBytes(scratch.file("elsewhere/tree/a.txt"), "a");
    morn::test::writeBytes(scratch.file("elsewhere/tree/deeper/b.txt"), "b");
    const auto elsewhere = readTree(scratch.file("elsewhere"));
    // libzim's names for FILE's temporary and its indexes, and one of the
    // form of the run's own directory.
    const std::string names[] = {
        "rescue.zim.tmp",           "rescue.zim_title.idx",        "rescue.zim_fulltext.idx",
        "rescue.zim_title.idx.tmp", "rescue.zim_fulltext.idx.tmp", ".allmorn-zim-AAAAAA"};
    for (const char* target : {"precious.txt", "tree"}) {
        for (const std::string& name : names) {
            SCOPED_TRACE(name + " -> " + target);
            const std::string book = scratch.file("book");
            fs::remove_all(book);
            fs::create_directories(book);
            fs::create_symlink(scratch.file("elsewhere/") + target, book + "/" + name);
            ProgramRun run = runAllmorn(
                {"--no-html", "--zim", book + "/rescue.zim", scratch.file("disc"), scratch.file("out")});
            expectOnlyTheDamagedArticleFailed(run, readBytes(scratch.file("out/report.txt")));
            EXPECT_EQ(readTree(scratch.file("elsewhere")), elsewhere);
            EXPECT_EQ(namesIn(book), (std::set<std::string>{"rescue.zim", name}));
            EXPECT_TRUE(fs::is_symlink(book + "/" + name));
            EXPECT_EQ(zim::Archive(book + "/rescue.zim").getMainEntry().getItem(true).getPath(),
                      "index.html");
        }
    }
}

// Whether process `pid` has ended: gone, or a zombie that nobody reaps.
bool processEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t name = line.rfind(')');
    return name != std::string::npos && line.compare(name, 3, ") Z") == 0;
}

// allmorn killed at any moment takes the writer with it, and the writer
// its directory: no ZIM file is left, however far the book had come. The
// stand-in for allmorn here feeds the writer and stops when told, before
// the finish or after it, where it would rename the finished book. The
// writer holds allmorn's end of the socket too, so that only the
// parent-death signal can tell it that allmorn is gone.
TEST(AllmornZim, TheWriterEndsWithAllmornAndLeavesNothing) {
    if (!ZimOutput::available()) GTEST_SKIP() << "allmorn was built without libzim";
    for (const bool finishing : {false, true}) {
        SCOPED_TRACE(finishing ? "while finishing" : "while adding");
        TempDir scratch;
        const std::string book = scratch.file("rescue.zim");
        int told[2];
        ASSERT_EQ(::pipe(told), 0);
        const pid_t allmorn = ::fork();
        ASSERT_GE(allmorn, 0);
        if (allmorn == 0) {
            ::close(told[0]);
            ZimWorkspace workspace;
            IoError error;
            int sockets[2];
            if (!makeZimWorkspace(book, workspace, error) ||
                ::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0)
                ::_exit(1);
            const pid_t parent = ::getpid();
            const pid_t writer = ::fork();
            if (writer == 0) runZimWriter(sockets[1], ZimSettings{book, 2, -1}, workspace, parent, nullptr);
            auto sendAll = [&](const std::string& message) {
                return ::send(sockets[0], message.data(), message.size(), MSG_NOSIGNAL) ==
                       static_cast<ssize_t>(message.size());
            };
            Message started;
            if (writer < 0 || !readMessage(sockets[0], started)) ::_exit(1);
            for (int page = 0; page < 300; ++page) {
                const std::string path = "articles/" + std::to_string(page) + ".html";
                if (!sendAll(PageMessage{path, "記事" + std::to_string(page), "<p>火山と桜</p>",
                                         ZimEntry::kArticle, "火山と桜の記事"}
                                 .encode()))
                    ::_exit(1);
            }
            if (finishing) {
                FinishMessage finish;
                finish.metadata = {{"Title", "t"},   {"Name", "n"},      {"Description", "d"},
                                   {"Creator", "c"}, {"Publisher", "p"}, {"Date", "2024-01-01"}};
                finish.mainPath = "articles/0.html";
                if (!sendAll(finish.encode())) ::_exit(1);
            }
            if (::write(told[1], &writer, sizeof writer) != sizeof writer) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(told[1]);
        pid_t writer = -1;
        const bool ready = ::read(told[0], &writer, sizeof writer) == sizeof writer;
        ::close(told[0]);
        ::kill(allmorn, SIGKILL);
        ::waitpid(allmorn, nullptr, 0);
        ASSERT_TRUE(ready);

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!(processEnded(writer) && fs::is_empty(scratch.path())) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(processEnded(writer));
        EXPECT_EQ(namesIn(scratch.path()), std::set<std::string>{});
    }
}

// The only child of this thread, as the kernel lists them; 0 where it
// lists none, -1 when there is not one child.
pid_t onlyChild() {
    std::ifstream children("/proc/thread-self/children");
    if (!children) return 0;
    std::vector<pid_t> pids;
    for (pid_t pid; children >> pid;) pids.push_back(pid);
    return pids.size() == 1 ? pids[0] : -1;
}

// Once finished, libzim is done with every entry given, each counted once:
// an article when compressed and indexed, an empty one and a redirect as
// well as any other, a file above the size read whole when read to its end.
TEST(AllmornZim, EveryEntryGivenIsTakenOnceFinished) {
    if (!ZimOutput::available()) GTEST_SKIP() << "allmorn was built without libzim";
    TempDir scratch;
    writeBytes(scratch.file("small.bin"), std::string(100, 'x'));
    writeBytes(scratch.file("large.bin"), std::string((8u << 20) + 1, 'y'));
    FileDescriptor root(::open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ZimOutput zim;
    std::string failure;
    ASSERT_TRUE(zim.start(ZimSettings{scratch.file("rescue.zim"), 2, root.get()}, failure)) << failure;
    zim.addPage("index.html", "", "<p>索引</p>", ZimEntry::kOther);
    for (int i = 0; i < 3; ++i) {
        const std::string page = "articles/" + std::to_string(i) + ".html";
        zim.addPage(page, "記事", "<p>本文</p>", ZimEntry::kArticle, "本文");
        zim.addSuggestion("readings/" + page, "きじ", page);
    }
    zim.addPage("articles/empty.html", "空", "", ZimEntry::kArticle, "");
    zim.addBytes("style.css", "text/css", "");
    zim.addFile("small.bin", "application/octet-stream");
    zim.addFile("large.bin", "application/octet-stream");
    EXPECT_EQ(zim.articles(), 4u);
    EXPECT_EQ(zim.suggestions(), 3u);
    ASSERT_TRUE(zim.finish(ZimDescription{"t", "n", "d", "c", "p", "2024-01-01"}, "index.html", failure))
        << failure;
    EXPECT_EQ(zim.entries(), 11u);
    EXPECT_EQ(zim.entriesTaken(), zim.entries());
}

// A writer ended by a signal is told by it, wherever allmorn finds it
// gone; its directory goes all the same. SIGQUIT stands for a crash: a
// sanitizer turns a SIGSEGV into an abort of its own.
TEST(AllmornZim, AWriterEndedByASignalIsToldByIt) {
    if (!ZimOutput::available()) GTEST_SKIP() << "allmorn was built without libzim";
    // The writer inherits this: its SIGQUIT leaves no core file.
    const struct rlimit noCore { 0, 0 };
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &noCore), 0);
    for (const int signalNumber : {SIGKILL, SIGQUIT}) {
        SCOPED_TRACE(::strsignal(signalNumber));
        TempDir scratch;
        const std::string book = scratch.file("rescue.zim");
        ZimOutput zim;
        std::string failure;
        ASSERT_TRUE(zim.start(ZimSettings{book, 1, -1}, failure)) << failure;
        const pid_t writer = onlyChild();
        if (writer == 0) GTEST_SKIP() << "no /proc/thread-self/children here";
        ASSERT_GT(writer, 0);
        ASSERT_EQ(::kill(writer, signalNumber), 0);
        zim.addPage("index.html", "", "<p>索引</p>", ZimEntry::kOther);
        EXPECT_FALSE(
            zim.finish(ZimDescription{"t", "n", "d", "c", "p", "2024-01-01"}, "index.html", failure));
        EXPECT_EQ(failure, "cannot write ZIM " + book + ": the writer ended by " + ::strsignal(signalNumber));
        EXPECT_EQ(namesIn(scratch.path()), std::set<std::string>{});
    }
}

}  // namespace
}  // namespace morn::all
