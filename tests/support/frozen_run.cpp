/*
 * Runs a program in a forked child, polls a directory until a partly written file appears there,
 * and stops the child at that point until the caller sends the final signal. The constructor
 * starts the first run, freezeWhenFileGrows watches it and starts further ones, and endWith
 * collects the result. They share child_, which is positive while a child is still to be waited
 * for and -1 once it has been reaped or when fork failed.
 */
#include "frozen_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace morn::test {

namespace {

// The name of a file in `directory` that begins with `prefix` and holds at
// least `atLeastBytes` and fewer than `wholeBytes`, or empty.
std::string grownFile(const std::string& directory, const std::string& prefix, uint64_t atLeastBytes,
                      uint64_t wholeBytes) {
    DIR* entries = ::opendir(directory.c_str());
    // The directory may not exist yet; that counts as no file, and the watch looks again.
    if (entries == nullptr) return "";
    std::string found;
    while (const struct dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        struct stat status;
        if (name.compare(0, prefix.size(), prefix) == 0 &&
            ::stat((directory + "/" + name).c_str(), &status) == 0 &&
            static_cast<uint64_t>(status.st_size) >= atLeastBytes &&
            static_cast<uint64_t>(status.st_size) < wholeBytes) {
            found = name;
            break;
        }
    }
    ::closedir(entries);
    return found;
}

constexpr int kMostRuns = 6;

}  // namespace

FrozenRun::FrozenRun(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& workingDirectory)
    : program_(program), arguments_(arguments), workingDirectory_(workingDirectory) {
    start();
}

void FrozenRun::start() {
    // Built before the fork, because it allocates: in the child of a threaded process another
    // thread's heap lock could stay held for good.
    std::vector<char*> argv = execArguments(program_, arguments_);
    child_ = ::fork();
    if (child_ == 0) {
        ::setpriority(PRIO_PROCESS, 0, 10);
        int quiet = ::open("/dev/null", O_RDWR);
        if (quiet < 0 || ::chdir(workingDirectory_.c_str()) != 0) ::_exit(126);
        ::dup2(quiet, 0);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        ::execv(program_.c_str(), argv.data());
        ::_exit(127);
    }
}

FrozenRun::~FrozenRun() {
    // The guard matters, since kill with -1 would signal every process the user may signal.
    // SIGKILL ends a frozen child too, without SIGCONT.
    if (child_ <= 0) return;
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
}

bool FrozenRun::freezeWhenFileGrows(const std::string& directory, const std::string& prefix,
                                    uint64_t atLeastBytes, uint64_t wholeBytes, std::string& name,
                                    const std::function<void()>& prepare) {
    for (int run = 1; child_ > 0; run++) {
        if (watch(directory, prefix, atLeastBytes, wholeBytes, name)) return true;
        // A child still there after a failed watch means the 30 seconds ran out, which is not
        // retried. The constructor's run counts as the first of the six.
        if (child_ > 0 || run == kMostRuns) return false;
        prepare();
        start();
    }
    return false;
}

bool FrozenRun::watch(const std::string& directory, const std::string& prefix, uint64_t atLeastBytes,
                      uint64_t wholeBytes, std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(child_, nullptr, WNOHANG) == child_) {
            child_ = -1;
            return false;
        }
        if (!grownFile(directory, prefix, atLeastBytes, wholeBytes).empty()) {
            ::kill(child_, SIGSTOP);
            // kill returns before the stop has taken effect. WUNTRACED makes waitpid return on a
            // stop as well as on an end, so the second look sees a file that no longer grows.
            int status = 0;
            ::waitpid(child_, &status, WUNTRACED);
            if (WIFEXITED(status) || WIFSIGNALED(status)) {
                child_ = -1;
                return false;
            }
            // Looked at again while frozen: the file may have been moved
            // into place in between.
            name = grownFile(directory, prefix, atLeastBytes, wholeBytes);
            if (!name.empty()) return true;
            ::kill(child_, SIGCONT);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
}

ProgramRun FrozenRun::endWith(int signalNumber) {
    ProgramRun run;
    // Without a child nothing is sent and the result keeps its defaults. Otherwise the signal goes
    // out before SIGCONT, so it is already pending when the frozen program wakes.
    if (child_ <= 0) return run;
    ::kill(child_, signalNumber);
    ::kill(child_, SIGCONT);
    int status = 0;
    if (::waitpid(child_, &status, 0) == child_) {
        if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    }
    // The pid may be reused once reaped, so the destructor must not signal it.
    child_ = -1;
    return run;
}

}  // namespace morn::test
