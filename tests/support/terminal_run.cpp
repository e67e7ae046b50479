/*
 * Forks a program with a pseudo-terminal as its standard error, collects what it writes until both
 * streams end, then reaps it. PseudoTerminal owns the two descriptors; runOnTerminal gives the
 * slave side to the child and drains the master side and the output pipe in one poll loop through
 * readInto.
 */
#include "terminal_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "run_program.h"

namespace morn::test {

PseudoTerminal::PseudoTerminal() {
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
    termios mode;
    if (::tcgetattr(slave, &mode) == 0) {
        ::cfmakeraw(&mode);
        ::tcsetattr(slave, TCSANOW, &mode);
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
}

PseudoTerminal::~PseudoTerminal() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
}

std::string PseudoTerminal::readAvailable() {
    std::string text;
    pollfd ready{master, POLLIN, 0};
    char chunk[4096];
    // The zero timeout makes poll return at once, so the loop ends as soon as nothing is waiting.
    while (::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0) {
        ssize_t got = ::read(master, chunk, sizeof chunk);
        if (got <= 0) break;
        text.append(chunk, static_cast<size_t>(got));
    }
    return text;
}

bool endsWithErasedLine(const std::string& text) {
    if (text.size() < 3 || text.back() != '\r') return false;
    // The search starts before the final carriage return to find the one that opens the line. In
    // "ab\r  \r" it finds index 2, and the first non-space after it is index 5, the last
    // character, so the line counts as erased. In "a\r\r" the two are adjacent and the answer is
    // false.
    size_t start = text.rfind('\r', text.size() - 2);
    if (start == std::string::npos || start + 2 == text.size()) return false;
    return text.find_first_not_of(' ', start + 1) == text.size() - 1;
}

namespace {

// Reads what is there into `text`; false at the end of the stream (a pipe's
// end of file, or EIO from a terminal whose other side is closed).
bool readInto(int descriptor, std::string& text) {
    char chunk[65536];
    ssize_t got = ::read(descriptor, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) return true;
    if (got <= 0) return false;
    text.append(chunk, static_cast<size_t>(got));
    return true;
}

}  // namespace

TerminalRun runOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingDirectory, std::chrono::milliseconds readDelay,
                          bool stdoutOnTerminal) {
    TerminalRun run;
    PseudoTerminal terminal;
    int output[2];
    if (terminal.master < 0 || ::pipe2(output, O_CLOEXEC) != 0) return run;
    // Built before the fork, so that the child does not have to allocate memory between fork and
    // exec.
    std::vector<char*> argv = execArguments(program, arguments);

    pid_t child = ::fork();
    if (child == 0) {
        int in = ::open("/dev/null", O_RDONLY);
        if (in < 0 || ::chdir(workingDirectory.c_str()) != 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(stdoutOnTerminal ? terminal.slave : output[1], 1);
        ::dup2(terminal.slave, 2);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    // Only the child keeps the terminal's slave side and the pipe's write
    // end open, so both report their end once it exits.
    ::close(terminal.slave);
    // Marks the descriptor as closed, or the destructor would close the same number again.
    terminal.slave = -1;
    ::close(output[1]);

    if (child > 0) std::this_thread::sleep_for(readDelay);
    bool terminalOpen = true;
    bool outputOpen = true;
    while (child > 0 && (terminalOpen || outputOpen)) {
        // poll skips a negative descriptor and reports no events for it, so a stream that has
        // ended no longer wakes the loop.
        pollfd ready[2] = {{terminalOpen ? terminal.master : -1, POLLIN, 0},
                           {outputOpen ? output[0] : -1, POLLIN, 0}};
        if (::poll(ready, 2, -1) < 0 && errno != EINTR) break;
        // Any event leads to a read, not just POLLIN: a hang-up may come alone, and the read is
        // what then reports the end.
        if (ready[0].revents != 0) terminalOpen = readInto(terminal.master, run.terminal);
        if (ready[1].revents != 0) outputOpen = readInto(output[0], run.out);
    }
    ::close(output[0]);
    int waitStatus = 0;
    // A child killed by a signal fails WIFEXITED and leaves the status at -1.
    if (child > 0 && ::waitpid(child, &waitStatus, 0) == child && WIFEXITED(waitStatus)) {
        run.status = WEXITSTATUS(waitStatus);
    }
    return run;
}

}  // namespace morn::test
