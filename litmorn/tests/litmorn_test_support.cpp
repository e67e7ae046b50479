#include "litmorn_test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "text_dictionary.h"

namespace morn::test {

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes encodeText(const std::string& text) {
    Bytes data = bytesOf(text);
    return encodeData(data.data(), data.size(), kTextWindow).bytes;
}

std::string unrepeatingText(size_t length) {
    std::string text;
    uint32_t state = 4321;
    for (size_t i = 0; i < length; ++i) {
        state = state * 1103515245 + 12345;
        text += static_cast<char>('a' + (state >> 16) % 26);
    }
    return text;
}

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "litmorn-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

void writeFile(const std::string& path, const std::string& text) { writeFile(path, bytesOf(text)); }

Bytes locationRecord(uint32_t itemOffset, uint32_t storedSize) {
    Bytes record(16, 0);
    for (int i = 0; i < 4; ++i) {
        record[i] = static_cast<uint8_t>(itemOffset >> (24 - 8 * i));
        record[4 + i] = static_cast<uint8_t>(storedSize >> (24 - 8 * i));
    }
    return record;
}

void writeArchive(const std::string& dir, const std::vector<Bytes>& items) {
    Bytes locations;
    Bytes data;
    for (const Bytes& item : items) {
        Bytes record = locationRecord(static_cast<uint32_t>(data.size()), static_cast<uint32_t>(item.size()));
        locations.insert(locations.end(), record.begin(), record.end());
        data.insert(data.end(), item.begin(), item.end());
    }
    writeFile(dir + "/itemloc.dat", locations);
    writeFile(dir + "/item.dat", data);
}

namespace {

std::string readWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

ProgramRun runLitmornProgram(const std::string& workDir, const std::vector<std::string>& arguments,
                             const std::string& stdoutPath) {
    ScratchDir capture;
    std::string outPath = stdoutPath.empty() ? capture.file("out") : stdoutPath;
    std::string errPath = capture.file("err");
    std::vector<char*> argv;
    std::string program = LITMORN_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t child = ::fork();
    if (child == 0) {
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::chdir(workDir.c_str()) != 0) ::_exit(127);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ProgramRun run;
    int waitStatus = 0;
    if (child > 0 && ::waitpid(child, &waitStatus, 0) == child && WIFEXITED(waitStatus)) {
        run.status = WEXITSTATUS(waitStatus);
    }
    if (stdoutPath.empty()) run.out = readWhole(outPath);
    run.err = readWhole(errPath);
    return run;
}

}  // namespace morn::test
