// A program run that a test interrupts at a moment of its choosing: the
// program is started in the background and frozen (SIGSTOP) as soon as a
// file of a given name's beginning stands in a given directory with at
// least a given size, so that the test can look at what is there and then
// signal it in the middle of writing that file. On a busy machine the
// program may write the whole file between two looks; such a run proves
// nothing, so it is started again (after the test's own `prepare`, which
// puts back what that run replaced), a few times at most. The program runs
// at a lower priority than the test, which makes that rare.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "run_program.h"

namespace morn::test {

class FrozenRun {
public:
    // Starts `program` in `workingDirectory` with its output thrown away.
    FrozenRun(const std::string& program, const std::vector<std::string>& arguments,
              const std::string& workingDirectory);
    ~FrozenRun();  // kills the program if it is still there
    FrozenRun(const FrozenRun&) = delete;
    FrozenRun& operator=(const FrozenRun&) = delete;

    // Watches `directory` until a file whose name begins with `prefix` holds
    // `atLeastBytes` or more, and fewer than `wholeBytes` (a file that is
    // whole may be moved into place before a signal is seen), then freezes
    // the program and gives the file's name. A run that ends first is
    // started again after `prepare`. False when every run ended first, or 30
    // seconds went by in one.
    bool freezeWhenFileGrows(
        const std::string& directory, const std::string& prefix, uint64_t atLeastBytes, uint64_t wholeBytes,
        std::string& name, const std::function<void()>& prepare = [] {});
    // Sends `signalNumber`, lets the program go on (SIGCONT) and waits for
    // its end: its status, or the signal that ended it.
    ProgramRun endWith(int signalNumber);

private:
    void start();
    // One run's watch: false when it ended first (and `child_` is gone) or
    // 30 seconds went by.
    bool watch(const std::string& directory, const std::string& prefix, uint64_t atLeastBytes,
               uint64_t wholeBytes, std::string& name);

    std::string program_;
    std::vector<std::string> arguments_;
    std::string workingDirectory_;
    pid_t child_ = -1;
};

}  // namespace morn::test
