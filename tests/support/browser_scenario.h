// Runs a scenario of tests/support/browser.py, the driver of headless
// Chromium, for the tests of pages: each step opens a page, clicks or taps
// on it, checks a script expression or takes a screenshot, in one tab.
// Scenarios are built from steps here so that the tests read as what a
// reader does; every string is written as JSON.
#pragma once

#include <string>
#include <vector>

namespace morn::test {

// The Chromium the driver starts, or "" when none is installed (the
// tests that need one then skip).
std::string findChromium();

// One step of a scenario as a JSON object.
std::string openStep(const std::string& path);  // an absolute path or a file:// URL
std::string phoneStep();                        // mobile emulation; before openStep
std::string scriptsOffStep();                   // the pages' scripts off; before openStep
std::string typeStep(const std::string& selector, const std::string& text);
// Until the expression is true, ten seconds at most.
std::string waitStep(const std::string& expression, const std::string& why);
std::string clickStep(const std::string& selector);
std::string expectStep(const std::string& expression, const std::string& why);
std::string valueStep(const std::string& expression, const std::string& equalsJson);
std::string screenshotStep(const std::string& pngPath, bool fullPage = false);
std::string waitUrlEndsWithStep(const std::string& ending);

// A click on a link, then the page it opens.
std::vector<std::string> followSteps(const std::string& selector, const std::string& urlEnding);
// `more` steps after `steps`.
void appendSteps(std::vector<std::string>& steps, const std::vector<std::string>& more);

// A JSON string: `text` quoted, with what JSON needs escaped.
std::string jsonString(const std::string& text);

// The expression of the text of the first element matching `selector`, as
// the reader sees it.
std::string shownText(const std::string& selector);

struct ScenarioRun {
    bool passed = false;
    std::string output;  // what the driver printed: the steps passed, and why one failed
};

// Runs the steps in a fresh Chromium that is stopped, with every process
// it started, when they end or after `timeoutSeconds` in all.
ScenarioRun runBrowserScenario(const std::vector<std::string>& steps, int timeoutSeconds = 90);

}  // namespace morn::test
