// Helpers shared by the boxmorn tests: a scratch directory and a listing of
// what an export wrote.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_dir.h"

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

// Every directory below `top` as "name/" and every file as its contents.
std::map<std::string, std::string> listTree(const std::string& top);

std::string fixturePath(const std::string& name);
std::string asString(const std::vector<uint8_t>& bytes);

}  // namespace morn::box
