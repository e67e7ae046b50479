/*
 * Makes scratch directories and reads, writes and lists what is in them. A TempDir settles its
 * path in the constructor and deletes the tree on destruction, so paths taken from it go stale
 * then. The listing functions walk the tree recursively and let std::filesystem errors escape as
 * exceptions.
 */
#include "temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace morn::test {

std::string temporaryRoot() {
    const char* root = std::getenv("TMPDIR");
    if (root && *root) return root;
    if (::access("/dev/shm", W_OK) == 0) return "/dev/shm";
    return "/tmp";
}

TempDir::TempDir() {
    std::string pattern = temporaryRoot() + "/morn-test-XXXXXX";
    // mkdtemp replaces the six X's in place, so path_ can take the name only after the call
    // succeeds.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream in a failed state, and flushing first brings out
    // errors still hidden in the buffer.
    if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    writeBytes(path, std::string(bytes.begin(), bytes.end()));
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& path) {
    struct stat status;
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return ::lstat(path.c_str(), &status) == 0;
}

std::vector<std::string> pathsBelowStartingWith(const std::string& top, const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path().string());
    return found;
}

std::vector<std::string> temporariesBelow(const std::string& top, const std::string& program) {
    return pathsBelowStartingWith(top, "." + program + "-");
}

std::map<std::string, std::string> readTree(const std::string& top) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
        std::string relative = std::filesystem::relative(entry.path(), top).string();
        if (entry.is_directory()) {
            tree[relative + "/"] = "";
        } else {
            tree[relative] = readBytes(entry.path().string());
        }
    }
    return tree;
}

}  // namespace morn::test
