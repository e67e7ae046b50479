// The driver of headless Chromium: that its steps do what a reader does,
// that a failed step says which it was and what the page showed, and that
// Chromium goes, with every process it started, however the run ends.
#include "browser_scenario.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "temp_dir.h"

namespace morn::test {
namespace {

// The processes still in `group`, the one Chromium led.
std::vector<std::string> processesInGroup(long group) {
    // An empty result also comes back when /proc cannot be opened.
    std::vector<std::string> left;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return left;
    while (dirent* entry = ::readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        // Entries without a readable stat file are passed over, as is a process that ends between
        // the listing and the read.
        if (!std::getline(stat, line)) continue;
        // pid (name) state ppid pgrp: the name may hold spaces, so from its ")".
        size_t close = line.rfind(')');
        // The entry "." leads to the system-wide /proc/stat, whose first line has no parenthesis.
        if (close == std::string::npos) continue;
        // From "42 (a b) S 1 40" this leaves " S 1 40": state S, parent 1, process group 40. The
        // text up to the parenthesis, "42 (a b)", is what gets reported.
        std::istringstream fields(line.substr(close + 1));
        std::string state;
        long parent = 0, processGroup = 0;
        fields >> state >> parent >> processGroup;
        // A zombie has already ended and only waits for its parent to collect it, so it does not
        // count as left over.
        if (processGroup == group && state != "Z") left.push_back(line.substr(0, close + 1));
    }
    ::closedir(proc);
    return left;
}

// Takes the group number from the run's own output, since the processes are looked up after the
// run is over. The number ends at the first character that is not a digit, and 0 means the
// sentence was not found.
long chromiumGroup(const std::string& output) {
    const std::string said = "Chromium is process group ";
    size_t at = output.find(said);
    return at == std::string::npos ? 0 : std::atol(output.c_str() + at + said.size());
}

// Gives a test two linked pages in a scratch directory of its own, and the check that the
// browser's process group is empty after a run. Skipping in SetUp keeps the test body from running
// at all.
class BrowserScenarioTest : public testing::Test {
protected:
    void SetUp() override {
        if (findChromium().empty())
            GTEST_SKIP() << "chromium is not installed: the browser tests are skipped";
        // A name to percent-encode, a fragment, and a link far enough down
        // to need scrolling to.
        writeBytes(scratch_.file("first.html"),
                   "<!DOCTYPE html><html><head><meta name=\"viewport\" content=\"width=device-width, "
                   "initial-scale=1\"><title>First</title></head><body><h1>First page</h1>"
                   "<div style=\"height:3000px\"></div><a id=\"next\" href=\"second%20page.html#end\">on</a>"
                   "</body></html>");
        writeBytes(scratch_.file("second page.html"),
                   "<!DOCTYPE html><html><head><title>Second</title></head><body>"
                   "<h1 id=\"end\">Second page</h1></body></html>");
    }

    void expectChromiumGone(const ScenarioRun& run) {
        long group = chromiumGroup(run.output);
        // Without this a run that did not name its group would be searched for as group 0, and
        // could pass without anything having been checked.
        ASSERT_GT(group, 0) << run.output;
        std::vector<std::string> left = processesInGroup(group);
        // The message is evaluated only when the expectation fails, so front() is not called on an
        // empty vector.
        EXPECT_TRUE(left.empty()) << left.size() << " left, the first " << left.front();
    }

    TempDir scratch_;
};

TEST_F(BrowserScenarioTest, ClickAndTapFollowALinkAsAReaderWould) {
    for (bool phone : {false, true}) {
        SCOPED_TRACE(phone ? "phone" : "desktop");
        std::string png = scratch_.file(phone ? "phone.png" : "desktop.png");
        std::vector<std::string> steps;
        // The phone step goes in ahead of the open step, so that the page is loaded with the
        // emulation already on.
        if (phone) steps.push_back(phoneStep());
        // The viewport tag in first.html is what makes innerWidth the device width of 390 on the
        // phone. The link is written with %20, while the awaited address is given with a plain
        // space. The wait has to come before the heading is read, because both pages have an h1.
        steps.insert(steps.end(),
                     {openStep(scratch_.file("first.html")), valueStep("innerWidth", phone ? "390" : "1024"),
                      expectStep(phone ? "devicePixelRatio == 3 && navigator.maxTouchPoints > 0 && "
                                         "/Mobile/.test(navigator.userAgent)"
                                       : "devicePixelRatio == 1 && navigator.maxTouchPoints == 0",
                                 "the device emulated"),
                      clickStep("#next"), waitUrlEndsWithStep("second page.html#end"),
                      valueStep("document.querySelector('h1').textContent", jsonString("Second page")),
                      screenshotStep(png)});
        ScenarioRun run = runBrowserScenario(steps);
        EXPECT_TRUE(run.passed) << run.output;
        // A PNG file starts with these eight bytes; a screenshot that was not written reads as
        // empty and fails here too.
        EXPECT_EQ(readBytes(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
        expectChromiumGone(run);
    }
}

TEST_F(BrowserScenarioTest, AFailedStepSaysWhichAndWhatThePageShowed) {
    // One way for a step to fail: the label for the trace, the step itself, and a piece of text
    // the output must contain.
    struct Case {
        const char* name;
        std::string step;
        std::string said;
    };
    const Case cases[] = {
        {"expectation", expectStep("document.title == 'Other'", "the title"),
         "step 2 failed (the title): {\"expect\": \"document.title == 'Other'\""},
        {"value", valueStep("1 + 1", "3"), "it gave 2, not 3"},
        {"thrown", expectStep("nothing.here", "a name"), "the expression threw: ReferenceError"},
        {"no element", clickStep("#absent"), "no element matches #absent"},
        {"missing page", openStep(scratch_.file("missing.html")), "ERR_FILE_NOT_FOUND"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The page is opened first, so the step under test is number 2, as the first case's
        // message expects.
        ScenarioRun run = runBrowserScenario({openStep(scratch_.file("first.html")), c.step});
        EXPECT_FALSE(run.passed) << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
        // In the missing page case the failing step is itself a navigation, so the first page's
        // title and text are not asked for.
        if (std::string(c.name) != "missing page") {
            EXPECT_NE(run.output.find("title: First\n  text: First page"), std::string::npos) << run.output;
        }
        expectChromiumGone(run);
    }
}

TEST_F(BrowserScenarioTest, AStuckPageIsStoppedAtTheLimit) {
    // The endless loop keeps the expression from giving a value, so only the limit of 15 seconds,
    // the last argument, can end the run.
    ScenarioRun run = runBrowserScenario(
        {openStep(scratch_.file("first.html")), expectStep("(() => { for (;;) {} })()", "never ends")}, 15);
    EXPECT_FALSE(run.passed);
    EXPECT_NE(run.output.find("took over 15 seconds: stopped at step 2"), std::string::npos) << run.output;
    expectChromiumGone(run);
}

}  // namespace
}  // namespace morn::test
