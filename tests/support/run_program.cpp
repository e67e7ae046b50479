/*
 * Starts a program in a child process, waits for it to end and collects its output from temporary
 * files. The three public runners all go through runWith and differ in where standard output goes
 * and whether root is given up first. Because captured output lands in files and not in pipes, the
 * parent can wait first and read afterwards, without a program that prints a lot blocking on a
 * full pipe.
 */
#include "run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "temp_dir.h"

namespace morn::test {

std::vector<char*> execArguments(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

namespace {

// The user and group "nobody" of Debian.
constexpr uid_t kNobody = 65534;

// Runs the program with standard output on `stdoutDescriptor`, or on the
// file `outPath` when that is -1; as nobody when `unprivileged` and root.
ProgramRun runWith(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& workingDirectory, const std::string& stdoutPath, int stdoutDescriptor,
                   bool unprivileged = false) {
    TempDir capture;
    std::string outPath = stdoutPath.empty() ? capture.file("out") : stdoutPath;
    std::string errPath = capture.file("err");
    std::vector<char*> argv = execArguments(program, arguments);

    pid_t child = ::fork();
    if (child == 0) {
        // The files are opened before the chdir, so a relative stdoutPath counts from the caller's
        // directory, and before root is given up, so the user nobody needs no right to create
        // them.
        int in = ::open("/dev/null", O_RDONLY);
        int out = stdoutDescriptor >= 0 ? stdoutDescriptor
                                        : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) ::_exit(126);
        // Groups and gid go before the uid, since after setuid the process may no longer change
        // them.
        if (unprivileged && ::getuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(126);
        if (::chdir(workingDirectory.c_str()) != 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ProgramRun run;
    int waitStatus = 0;
    // A failed fork gives -1 and skips the wait, so status stays -1; a program killed by signal 9
    // gives status -1 and signal 9.
    if (child > 0 && ::waitpid(child, &waitStatus, 0) == child) {
        if (WIFEXITED(waitStatus)) run.status = WEXITSTATUS(waitStatus);
        if (WIFSIGNALED(waitStatus)) run.signal = WTERMSIG(waitStatus);
    }
    if (stdoutPath.empty() && stdoutDescriptor < 0) run.out = readBytes(outPath);
    run.err = readBytes(errPath);
    return run;
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingDirectory, const std::string& stdoutPath) {
    return runWith(program, arguments, workingDirectory, stdoutPath, -1);
}

ProgramRun runProgramWithoutPrivileges(const std::string& program, const std::vector<std::string>& arguments,
                                       const std::string& workingDirectory) {
    return runWith(program, arguments, workingDirectory, "", -1, true);
}

ProgramRun runProgramIntoClosedPipe(const std::string& program, const std::vector<std::string>& arguments,
                                    const std::string& workingDirectory) {
    int ends[2];
    // The child's descriptor 1, made by dup2, does not carry O_CLOEXEC and stays open across
    // execv, while the pipe's own descriptors close there.
    if (::pipe2(ends, O_CLOEXEC) != 0) return {};
    ::close(ends[0]);
    ProgramRun run = runWith(program, arguments, workingDirectory, "", ends[1]);
    ::close(ends[1]);
    return run;
}

}  // namespace morn::test
