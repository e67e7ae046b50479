#include "test_support.h"

#include <fstream>
#include <iterator>

#include "temp_dir.h"

namespace morn::box {

void ScratchDir::SetUp() {
    scratch_.emplace();
    root = scratch_->path();
}

void ScratchDir::TearDown() { scratch_.reset(); }

std::string ScratchDir::writeFile(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    std::string target = path(relative);
    test::writeBytes(target, bytes);
    return target;
}

std::map<std::string, std::string> listTree(const std::string& top) {
    std::map<std::string, std::string> tree;
    for (const auto& item : std::filesystem::recursive_directory_iterator(top)) {
        std::string relative = std::filesystem::relative(item.path(), top).string();
        if (item.is_directory()) {
            tree[relative + "/"] = "";
        } else {
            std::ifstream in(item.path(), std::ios::binary);
            tree[relative] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return tree;
}

std::string fixturePath(const std::string& name) { return std::string(BOXMORN_FIXTURES) + "/" + name; }

std::string asString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace morn::box
