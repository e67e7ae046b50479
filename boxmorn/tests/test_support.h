// Helpers shared by the boxmorn tests: a scratch directory and the
// fixtures' paths; trees read back and text as bytes come from
// tests/support.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_dir.h"
#include "text_bytes.h"

namespace morn::box {

// Each test gets an empty scratch directory of its own.
class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string& relative) const { return (root / relative).string(); }
    std::string writeFile(const std::string& relative, const std::vector<uint8_t>& bytes) const;
    std::filesystem::path root;

private:
    std::optional<test::TempDir> scratch_;
};

std::string fixturePath(const std::string& name);

}  // namespace morn::box
