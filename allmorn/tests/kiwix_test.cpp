// The samples' ZIM file as Kiwix readers get it: kiwix-serve
// serves it on a loopback port and headless Chromium, through the driver of
// tests/support/browser.py, opens the book from the server's library,
// follows its links to articles and pictures, searches its text and picks a
// title suggestion by an article's kana reading. A disc of two
// encyclopaedias is searched as a Japanese reader searches, through the
// server's search, suggestions and catalogue. Where kiwix-serve or
// Chromium is not installed, or allmorn was built without libzim, the tests
// say they were skipped.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "allmorn_test_support.h"
#include "browser_scenario.h"
#include "temp_dir.h"

extern char** environ;

namespace morn::all {
namespace {

using morn::test::appendSteps;
using morn::test::clickStep;
using morn::test::expectStep;
using morn::test::followSteps;
using morn::test::jsonString;
using morn::test::openStep;
using morn::test::readBytes;
using morn::test::runBrowserScenario;
using morn::test::ScenarioRun;
using morn::test::shownText;
using morn::test::TempDir;
using morn::test::valueStep;
using morn::test::waitUrlEndsWithStep;
using test::ProgramRun;

std::string findKiwixServe() {
    for (const char* path : {"/usr/bin/kiwix-serve", "/usr/local/bin/kiwix-serve"}) {
        if (::access(path, X_OK) == 0) return path;
    }
    return "";
}

// A port nobody listens on at the moment: the kernel's pick for port 0.
// Another program may take it before kiwix-serve does, so the server
// retries on a fresh one when it cannot listen.
int freeLoopbackPort() {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(listener);
    return port;
}

// The status line of the answer to a GET of `path`, or "" when none came
// within a few seconds.
std::string statusLine(int port, const std::string& path) {
    int connection = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection < 0) return "";
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    std::string answer;
    if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (::send(connection, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            pollfd ready{connection, POLLIN, 0};
            char buffer[256];
            while (answer.find("\r\n") == std::string::npos && ::poll(&ready, 1, 5000) == 1) {
                ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                answer.append(buffer, static_cast<size_t>(got));
            }
        }
    }
    ::close(connection);
    return answer.substr(0, answer.find("\r\n"));
}

// kiwix-serve serving one ZIM file on 127.0.0.1 alone, with the n-gram
// splitting of Xapian that its search needs to find Japanese words (the
// words of the index were split so). It is killed and waited for when the
// object goes, whatever the test did; and should the test process itself be
// killed, the kernel kills the server with it.
class KiwixServer {
public:
    KiwixServer(const std::string& zim, const std::string& book, const std::string& logPath) {
        std::vector<std::string> environment = {"XAPIAN_CJK_NGRAM=1"};
        for (char** variable = environ; *variable; ++variable) {
            if (std::string(*variable).rfind("XAPIAN_CJK_NGRAM=", 0) != 0)
                environment.emplace_back(*variable);
        }
        std::vector<char*> envp;
        for (std::string& variable : environment) envp.push_back(variable.data());
        envp.push_back(nullptr);
        for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
            port_ = freeLoopbackPort();
            if (port_ <= 0) {
                failure_ = "no free loopback port";
                return;
            }
            if (start(zim, book, logPath, envp)) return;
        }
    }

    ~KiwixServer() { stop(); }
    KiwixServer(const KiwixServer&) = delete;
    KiwixServer& operator=(const KiwixServer&) = delete;

    bool running() const { return pid_ > 0; }
    // Why it is not running, with what it printed.
    const std::string& failure() const { return failure_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    bool start(const std::string& zim, const std::string& book, const std::string& logPath,
               const std::vector<char*>& envp) {
        std::string program = findKiwixServe();
        std::vector<std::string> arguments = {"--address=127.0.0.1", "--port=" + std::to_string(port_), zim};
        std::vector<char*> argv = morn::test::execArguments(program, arguments);
        pid_t parent = ::getpid();
        pid_t child = ::fork();
        if (child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(126);
            int in = ::open("/dev/null", O_RDONLY);
            int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (in < 0 || log < 0) ::_exit(126);
            ::dup2(in, 0);
            ::dup2(log, 1);
            ::dup2(log, 2);
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        if (child < 0) {
            failure_ = "cannot start kiwix-serve";
            return false;
        }
        pid_ = child;
        // Until the book's main page answers: the library is loaded and
        // the port is this server's. A server that exits could not listen
        // (the port was taken meanwhile) and is tried again on another.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                failure_ = "kiwix-serve " +
                           (WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                              : "was killed by signal " + std::to_string(WTERMSIG(status))) +
                           ": " + readBytes(logPath);
                return false;
            }
            if (statusLine(port_, "/" + book + "/index.html").find(" 200 ") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        stop();
        failure_ = "kiwix-serve did not answer within 30 seconds: " + readBytes(logPath);
        return false;
    }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int port_ = -1;
    std::string failure_;
};

class KiwixTest : public testing::Test {
protected:
    void SetUp() override {
        if (morn::test::findChromium().empty())
            GTEST_SKIP() << "chromium is not installed: the Kiwix test is skipped";
        if (findKiwixServe().empty())
            GTEST_SKIP() << "kiwix-serve (kiwix-tools) is not installed: the Kiwix test is skipped";
#ifndef MORN_HAVE_LIBZIM
        GTEST_SKIP() << "allmorn was built without libzim: the Kiwix test is skipped";
#endif
    }

    // The samples' ZIM file, served; the book is named after the file.
    void serveSamples(std::vector<std::string> options = {}) {
        for (std::string argument : {std::string("--zim"), scratch_.file(kBook + ".zim"),
                                     test::kSourceDir + "/samples", scratch_.file("out")})
            options.push_back(std::move(argument));
        ProgramRun run = test::runAllmorn(options);
        ASSERT_EQ(run.status, 0) << run.err;
        server_ =
            std::make_unique<KiwixServer>(scratch_.file(kBook + ".zim"), kBook, scratch_.file("kiwix.log"));
        ASSERT_TRUE(server_->running()) << server_->failure();
    }

    std::string url(const std::string& path) const { return server_->url(path); }

    static inline const std::string kBook = "samples";
    TempDir scratch_;
    std::unique_ptr<KiwixServer> server_;
};

// True once `condition` holds, polled for up to ten seconds: for what the
// page's own script adds after it has loaded.
std::string soon(const std::string& condition) {
    return "(async () => { for (let i = 0; i < 100; i++) { if (" + condition +
           ") return true; await new Promise(r => setTimeout(r, 100)); } return false; })()";
}

// True once the element matching `selector` has stayed in one place for a
// tenth of a second with nothing over its centre, polled for up to ten
// seconds: the library lays its books out with a script, moving them into
// place.
std::string settled(const std::string& selector) {
    return "(async () => { let last = ''; for (let i = 0; i < 100; i++) {"
           " const e = document.querySelector(" +
           jsonString(selector) +
           "); if (e) { const r = e.getBoundingClientRect(), box = [r.left, r.top, r.width, r.height].join();"
           " const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);"
           " if (box == last && r.width > 0 && hit && e.contains(hit)) return true; last = box; }"
           " await new Promise(r => setTimeout(r, 100)); } return false; })()";
}

// The pictures of the page (scrolled to in turn, for those loaded lazily)
// that the browser could not decode, by address.
const char kUndecoded[] =
    "(async () => { for (const i of document.images) { i.scrollIntoView();"
    " await Promise.race([i.decode().catch(() => {}), new Promise(r => setTimeout(r, 10000))]); }"
    " return [...document.images].filter(i => !i.complete || i.naturalWidth == 0)"
    ".map(i => i.getAttribute('src')).join(' '); })()";

// The titles of a search's results; a page with no list of results (an
// error's) is no empty search.
const char kResultTitles[] =
    "(r => r ? [...r.querySelectorAll('a')].map(a => a.innerText).join(' | ') : 'no list of results')"
    "(document.querySelector('.results'))";

// The reader finds the book in the server's library and opens it on
// allmorn's index; from there the links inside the ZIM file lead to a kana
// row, an article and the one it refers to, and the gallery of pictures and
// a picture's page, every picture decoded (the vector ones too, served as
// SVG).
TEST_F(KiwixTest, TheBookOpensFromTheLibraryOnItsIndexAndItsLinksLeadToArticlesAndPictures) {
    serveSamples();
    const std::string book = "/" + kBook;
    std::vector<std::string> steps = {
        openStep(url("/")),
        expectStep(settled("a[href='" + book + "']"), "the book in place in the library"),
    };
    appendSteps(steps, followSteps("a[href='" + book + "']", book + "/index.html"));
    appendSteps(steps,
                {
                    // The samples' first article names them, as nothing else does.
                    valueStep(shownText("h1"), jsonString("富士山(ふじさん)")),
                    valueStep("[...document.querySelectorAll('ul.rows a')].map(a => a.textContent).join(' ')",
                              jsonString("さ行 た行 は行 わ行")),
                    expectStep("getComputedStyle(document.body).maxWidth != 'none'",
                               "the book's style sheet was loaded"),
                });
    appendSteps(steps, followSteps("ul.rows a[href='index/1-sa.html']", book + "/index/1-sa.html"));
    appendSteps(steps, followSteps("ul.articles a[href='../articles/items/1.html']",
                                   book + "/articles/items/1.html"));
    appendSteps(steps, {
                           valueStep(shownText("h1"), jsonString("桜")),
                           expectStep("document.body.innerText.includes('バラ科サクラ属の落葉樹の総称')",
                                      "the article's text"),
                       });
    appendSteps(steps, followSteps("article a.ref", book + "/articles/items/0.html"));
    steps.push_back(valueStep(shownText("h1"), jsonString("富士山")));
    appendSteps(steps, followSteps("nav.article-nav a[href='../../index.html']", book + "/index.html"));
    appendSteps(
        steps, followSteps("a[href='pictures/pictures/index.html']", book + "/pictures/pictures/index.html"));
#ifdef MORN_HAVE_EMF2SVG
    const char* pictures = "4";  // two JPEG, two SVG
#else
    const char* pictures = "2";
#endif
    appendSteps(steps, {valueStep("document.querySelectorAll('.gallery img').length", pictures),
                        valueStep(kUndecoded, "\"\"")});
    appendSteps(steps, followSteps(".gallery a[href='view/1a2b0001.jpg.html']",
                                   book + "/pictures/pictures/view/1a2b0001.jpg.html"));
    appendSteps(steps, {valueStep("document.querySelectorAll('figure.picture img').length", "1"),
                        valueStep(kUndecoded, "\"\"")});
#ifdef MORN_HAVE_EMF2SVG
    appendSteps(steps, followSteps("a[rel=next]", book + "/pictures/pictures/view/1a2b0002.emf.html"));
    appendSteps(steps, {valueStep("document.querySelector('figure.picture img').getAttribute('src')",
                                  jsonString("../1a2b0002.svg")),
                        valueStep(kUndecoded, "\"\"")});
#endif
    ScenarioRun run = runBrowserScenario(steps);
    EXPECT_TRUE(run.passed) << run.output;
}

// Full-text search finds a word of an article's text (kanji or katakana)
// in that article alone, and a click on the result opens it; a word of no
// article finds nothing. Typing an article's reading in kana, or its start,
// into the search box suggests it, and picking the suggestion opens it.
TEST_F(KiwixTest, SearchFindsAnArticleByAWordOfItsTextAndSuggestsItByItsReading) {
    serveSamples();
    const std::string book = "/" + kBook;
    struct Search {
        const char* word;
        const char* item;   // the article's page, "" when none is found
        const char* title;  // as the results list it
    };
    const Search searches[] = {
        {"落葉樹", "1", "桜(さくら)"},
        {"成層火山", "0", "富士山(ふじさん)"},
        {"ミツマタ", "3", "和紙(わし)"},
        {"ピアノ", "", ""},
    };
    std::vector<std::string> steps;
    for (const Search& search : searches) {
        std::string word = search.word;
        appendSteps(steps, {openStep(url("/search?content=" + kBook + "&pattern=" + word)),
                            valueStep(kResultTitles, jsonString(search.title))});
        if (*search.item == '\0') continue;
        std::string page = book + "/articles/items/" + search.item + ".html";
        appendSteps(steps, followSteps(".results a", page));
        steps.push_back(expectStep("document.body.innerText.includes(" + jsonString(word) + ")",
                                   "the article found holds " + word));
    }
    struct Suggestion {
        const char* typed;
        const char* shown;  // the suggestion: the reading, then the title
        const char* item;
        const char* headword;
    };
    const Suggestion suggestions[] = {
        {"さくら", "さくら — 桜(さくら)", "1", "桜"},
        {"ふじ", "ふじさん — 富士山(ふじさん)", "0", "富士山"},
    };
    for (const Suggestion& suggestion : suggestions) {
        // The reader's typing: the text in the box, and the input event on
        // which the box asks the server for suggestions.
        std::string typing = "(b => { b.focus(); b.value = " + jsonString(suggestion.typed) +
                             "; b.dispatchEvent(new Event('input', {bubbles: true})); return true; })"
                             "(document.getElementById('kiwixsearchbox'))";
        appendSteps(steps,
                    {openStep(url(book + "/index.html")), expectStep(typing, "typed into the search box"),
                     expectStep(soon("[...document.querySelectorAll('.ui-autocomplete li')]"
                                     ".some(li => li.checkVisibility())"),
                                std::string("suggestions for ") + suggestion.typed),
                     valueStep("document.querySelector('.ui-autocomplete li').innerText",
                               jsonString(suggestion.shown))});
        appendSteps(
            steps, followSteps(".ui-autocomplete li", book + "/articles/items/" + suggestion.item + ".html"));
        steps.push_back(valueStep(shownText("h1"), jsonString(suggestion.headword)));
    }
    ScenarioRun run = runBrowserScenario(steps);
    EXPECT_TRUE(run.passed) << run.output;
}

// With a gaiji table, search finds an article by the character the table
// gives one of its missing characters, and its page shows it.
TEST_F(KiwixTest, SearchFindsTheCharacterAGaijiTableGives) {
    morn::test::writeBytes(scratch_.file("gaiji.txt"), "E021 U+69CB\n");
    serveSamples({"--gaiji", scratch_.file("gaiji.txt")});
    std::vector<std::string> steps = {openStep(url("/search?content=" + kBook + "&pattern=構")),
                                      valueStep(kResultTitles, jsonString("和紙(わし)"))};
    appendSteps(steps, followSteps(".results a", "/" + kBook + "/articles/items/3.html"));
    steps.push_back(valueStep("document.querySelector('.gai').innerText", jsonString("構")));
    ScenarioRun run = runBrowserScenario(steps);
    EXPECT_TRUE(run.passed) << run.output;
}

// `text` in code page 932 with CR LF line ends, as the encyclopaedia's
// items hold it.
std::string itemText(const std::string& text) { return test::toCp932(test::replaceAll(text, "\n", "\r\n")); }

// What the server answers at `path`, fetched by the page and read by the
// function `reading`: a search's results, a snippet, the suggestions.
std::string fetched(const std::string& path, const std::string& reading) {
    return "(async () => { const r = await fetch(" + jsonString(path) +
           "); const t = await r.text(); return (" + reading + ")(t); })()";
}
const char kResults[] =
    "t => { const r = new DOMParser().parseFromString(t, 'text/html').querySelector('.results');"
    " return r ? [...r.querySelectorAll('li a')].map(a => a.textContent.trim()).join(' | ')"
    " : 'no list of results'; }";
// What the first result's snippet has of the ruby's reading, the missing
// character and the tags around it, or lacks of the phrase.
const char kMarkupInSnippet[] =
    "t => { const c = new DOMParser().parseFromString(t, 'text/html').querySelector('.results cite');"
    " const s = c ? c.textContent : '';"
    " return ['そめいよしの', '〓', 'E021', 'Gai', 'FOO', 'Rub', '<', '>'].filter(p => s.includes(p))"
    ".concat(s.includes('染井吉野が全国') && s.includes('未知の印') ? [] : ['not the words']).join(' '); }";
const char kSuggestions[] =
    "t => JSON.parse(t).filter(s => s.kind == 'path').map(s => s.value + ' > ' + s.path).join('\\n')";

// A disc of two encyclopaedias, each in a directory of its own, with what
// a Japanese reader searches for: a ruby inside a phrase, a missing
// character and an unknown tag beside it, katakana words, Latin letters
// in either width, and one headword in both encyclopaedias.
class KiwixSearchTest : public KiwixTest {
protected:
    void serveTwoEncyclopaedias() {
        const std::vector<std::string> first = {
            "<TITLE>桜(さくら)</TITLE><YOMI1>さくら</YOMI1><BODY>\n"
            "バラ科サクラ属の落葉樹。江戸時代末期に生まれた<RUBI>染井吉野<Rub>そめいよしの</Rub></RUBI>"
            "が全国に広く植えられている。<Gai CODE=E021>の字と<FOO>未知の印</FOO>もある。\n</BODY>",
            "<TITLE>ラッコ</TITLE><BODY>\nイタチ科の海獣。貝を石で割って食べる。\n</BODY>",
            "<TITLE>遺伝子</TITLE><YOMI1>いでんし</YOMI1><BODY>\n遺伝情報を担うDNAの領域。\n</BODY>",
            "<TITLE>コーヒー</TITLE><BODY>\nアカネ科の木の種子を煎って挽いた飲み物。\n</BODY>",
            "<TITLE>富士山(ふじさん)</TITLE><YOMI1>ふじさん</YOMI1><BODY>\n日本で最も高い成層火山。\n</BODY>",
        };
        const std::vector<std::string> second = {
            "<TITLE>富士山(ふじさん)</TITLE><YOMI1>ふじさん</YOMI1><BODY>\n"
            "静岡県と山梨県にまたがる山。山頂の岩にＲＮＡを調べる。\n</BODY>",
        };
        for (const auto& [directory, texts] : {std::pair{"ONE/TEXT", first}, std::pair{"TWO/TEXT", second}}) {
            std::vector<std::string> items;
            for (const std::string& text : texts) items.push_back(itemText(text));
            test::writeItemArchive(scratch_.file(std::string("disc/") + directory), items);
        }
        ProgramRun run = test::runAllmorn(
            {"--zim", scratch_.file(kBook + ".zim"), scratch_.file("disc"), scratch_.file("out")});
        ASSERT_EQ(run.status, 0) << run.err;
        server_ =
            std::make_unique<KiwixServer>(scratch_.file(kBook + ".zim"), kBook, scratch_.file("kiwix.log"));
        ASSERT_TRUE(server_->running()) << server_->failure();
    }
};

// Searched as a Japanese reader searches: a phrase across a ruby finds its
// article, and its reading finds it too but makes no phrase with the base;
// hiragana finds katakana, and Latin letters of either width find each
// other; the snippet quotes the words alone, with no reading, missing
// character's code or tag. Readings are suggested in hiragana whatever
// the script of the title, and one headword of two encyclopaedias is two
// suggestions that say which is which. The library counts the articles
// alone, none of the index pages and suggestions.
TEST_F(KiwixSearchTest, FindsPhrasesAcrossRubyFoldsKanaAndWidthAndCountsArticlesAlone) {
    serveTwoEncyclopaedias();
    struct Search {
        const char* pattern;
        const char* titles;  // of the results, "" for none
    };
    const Search searches[] = {
        {"染井吉野が", "桜(さくら)"},
        {"吉野が全国", "桜(さくら)"},
        {"そめいよしの", "桜(さくら)"},
        {"野そめ", ""},
        {"ばら科", "桜(さくら)"},
        {"バラ科", "桜(さくら)"},
        {"ばら科さくら属の落葉樹", "桜(さくら)"},
        {"ＤＮＡ", "遺伝子"},
        {"DNA", "遺伝子"},
        {"ＲＮＡ", "富士山(ふじさん)"},
        {"rna", "富士山(ふじさん)"},
    };
    const std::string search = "/search?content=" + kBook + "&pattern=";
    std::vector<std::string> steps = {openStep(url("/" + kBook + "/index.html"))};
    for (const Search& each : searches)
        steps.push_back(valueStep(fetched(search + each.pattern, kResults), jsonString(each.titles)));
    steps.push_back(valueStep(fetched(search + "染井吉野が", kMarkupInSnippet), jsonString("")));
    struct Suggestion {
        const char* typed;
        const char* shown;  // "value > path" for each suggestion of an article
    };
    const Suggestion suggestions[] = {
        {"らっこ", "らっこ — ラッコ > readings/articles/ONE/TEXT/1.html"},
        {"こー", "こーひー — コーヒー > readings/articles/ONE/TEXT/3.html"},
        {"ふじさん",
         "ふじさん — 富士山(ふじさん)（ONE/TEXT） > readings/articles/ONE/TEXT/4.html\n"
         "ふじさん — 富士山(ふじさん)（TWO/TEXT） > readings/articles/TWO/TEXT/0.html"},
    };
    for (const Suggestion& suggestion : suggestions) {
        const std::string path = "/suggest?content=" + kBook + "&term=" + suggestion.typed;
        steps.push_back(valueStep(fetched(path, kSuggestions), jsonString(suggestion.shown)));
    }
    steps.push_back(valueStep(fetched("/catalog/v2/entries",
                                      "t => new DOMParser().parseFromString(t, 'text/xml')"
                                      ".querySelector('articleCount').textContent"),
                              jsonString("6")));
    ScenarioRun run = runBrowserScenario(steps);
    EXPECT_TRUE(run.passed) << run.output;
}

}  // namespace
}  // namespace morn::all
