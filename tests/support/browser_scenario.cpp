/*
 * Builds browser steps as JSON text and passes them to the Python driver as one scenario file. The
 * step functions join strings and do no browser work themselves; selectors, script expressions and
 * paths go through jsonString, so a quote inside one cannot end its JSON string early.
 * runBrowserScenario writes the steps in the given order as an array into a temporary directory,
 * runs the driver under timeout(1) and turns its exit status and output into a ScenarioRun.
 */
#include "browser_scenario.h"

#include <unistd.h>

#include <cstdio>

#include "run_program.h"
#include "temp_dir.h"

namespace morn::test {

std::string findChromium() {
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser", "/usr/local/bin/chromium"}) {
        if (::access(path, X_OK) == 0) return path;
    }
    // runBrowserScenario passes this result on unchecked, so a caller has to test for the empty
    // string first.
    return "";
}

std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        // Plain char may be signed: the UTF-8 byte 0xE3 would then be -29, below 0x20, and be
        // escaped as a control character.
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string openStep(const std::string& path) { return "{\"open\": " + jsonString(path) + "}"; }
std::string phoneStep() { return "{\"phone\": true}"; }
std::string scriptsOffStep() { return "{\"scripts\": false}"; }

std::string typeStep(const std::string& selector, const std::string& text) {
    return "{\"type\": " + jsonString(text) + ", \"into\": " + jsonString(selector) + "}";
}

std::string waitStep(const std::string& expression, const std::string& why) {
    return "{\"wait\": " + jsonString(expression) + ", \"why\": " + jsonString(why) + "}";
}

std::string clickStep(const std::string& selector) { return "{\"click\": " + jsonString(selector) + "}"; }

std::string expectStep(const std::string& expression, const std::string& why) {
    return "{\"expect\": " + jsonString(expression) + ", \"why\": " + jsonString(why) + "}";
}

// `equalsJson` goes in as it is, so it must be JSON already: 3 for a number, jsonString("3") for a
// string.
std::string valueStep(const std::string& expression, const std::string& equalsJson) {
    return "{\"value\": " + jsonString(expression) + ", \"equals\": " + equalsJson + "}";
}

std::string screenshotStep(const std::string& pngPath, bool fullPage) {
    return "{\"screenshot\": " + jsonString(pngPath) + ", \"full_page\": " + (fullPage ? "true" : "false") +
           "}";
}

std::string waitUrlEndsWithStep(const std::string& ending) {
    return "{\"wait_url_endswith\": " + jsonString(ending) + "}";
}

std::vector<std::string> followSteps(const std::string& selector, const std::string& urlEnding) {
    return {clickStep(selector), waitUrlEndsWithStep(urlEnding)};
}

void appendSteps(std::vector<std::string>& steps, const std::vector<std::string>& more) {
    steps.insert(steps.end(), more.begin(), more.end());
}

// The quoted selector doubles as a JavaScript string literal. The expression throws when nothing
// matches, since querySelector then gives null.
std::string shownText(const std::string& selector) {
    return "document.querySelector(" + jsonString(selector) + ").innerText";
}

ScenarioRun runBrowserScenario(const std::vector<std::string>& steps, int timeoutSeconds) {
    TempDir scratch;
    std::string scenario = "[\n";
    for (size_t step = 0; step < steps.size(); ++step) {
        scenario += (step == 0 ? "  " : ",\n  ") + steps[step];
    }
    writeBytes(scratch.file("scenario.json"), scenario + "\n]\n");
    // The driver stops Chromium at its own limit; timeout(1) stops the
    // driver should that ever not come, a little later so that it can
    // clean up first, and kills it if it does not then go.
    std::string limit = std::to_string(timeoutSeconds);
    // With the default of 90, the driver gets 90 seconds, timeout sends SIGTERM at 120 and SIGKILL
    // at 130.
    std::string backstop = std::to_string(timeoutSeconds + 30);
    ProgramRun run = runProgram("/usr/bin/timeout",
                                {"-k", "10", backstop, "/usr/bin/python3", MORN_BROWSER_DRIVER, "--chromium",
                                 findChromium(), "--timeout", limit, scratch.file("scenario.json")});
    ScenarioRun result;
    // timeout exits with 124 when its limit is reached, so a run it had to stop counts as failed
    // too.
    result.passed = run.status == 0;
    result.output = run.out + run.err;
    if (run.signal != 0) result.output += "\nthe driver was killed by signal " + std::to_string(run.signal);
    return result;
}

}  // namespace morn::test
