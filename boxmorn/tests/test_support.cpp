/*
 * Ties one temporary directory object to each test's run; `root` is a copy of its path and goes
 * stale after TearDown.
 */
#include "test_support.h"

#include "temp_dir.h"

namespace morn::box {

void ScratchDir::SetUp() {
    scratch_.emplace();
    root = scratch_->path();
}

void ScratchDir::TearDown() { scratch_.reset(); }

std::string ScratchDir::writeFile(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    // `relative` must not be absolute, since joining would then discard `root`.
    std::string target = path(relative);
    test::writeBytes(target, bytes);
    return target;
}

std::string fixturePath(const std::string& name) { return std::string(BOXMORN_FIXTURES) + "/" + name; }

}  // namespace morn::box
