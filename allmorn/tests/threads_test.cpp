// allmorn on several threads: the rescue of the sample disc on four is the
// one on one, and damaged archives are gone through to the end of their
// index. tools/test.sh runs these under ThreadSanitizer too (the label
// "threads"), with the tests of file_systems_test.cpp and
// disc_source_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "allmorn_test_support.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace morn::all {
namespace {

using morn::test::readBytes;
using morn::test::TempDir;
using morn::test::writeBytes;
using test::ProgramRun;
using test::readTree;
using test::runAllmorn;
using test::SampleDiscTest;

TEST_F(SampleDiscTest, SameOutputOnFourThreadsAndNoTemporaryFileLeft) {
    TempDir again;
    ProgramRun run = runAllmorn({"-j", "4", disc(), again.path()});
    EXPECT_EQ(run.status, 2);
    std::map<std::string, std::string> one = readTree(out());
    std::map<std::string, std::string> four = readTree(again.path());
    EXPECT_EQ(one, four);
    for (const auto& entry : one) EXPECT_EQ(entry.first.find(".allmorn-"), std::string::npos) << entry.first;
}

TEST(Allmorn, DamagedArchivesGoOnToTheEndOfTheirIndex) {
    TempDir scratch;
    std::string pictures = scratch.file("disc/pics");
    fs::create_directories(pictures);
    std::string index = readBytes(test::kSourceDir + "/samples/pictures/pict.idx");
    std::string data = readBytes(test::kSourceDir + "/samples/pictures/pict.dat");
    // Picture 1 points past the end of the data, and the index ends in part
    // of a record.
    index[8 + 12 + 4 + 3] = '\x7F';
    writeBytes(pictures + "/pict.idx", index + "12345");
    writeBytes(pictures + "/pict.dat", data);
    ProgramRun run = runAllmorn({scratch.file("disc"), scratch.file("out")});
    EXPECT_EQ(run.status, 2);
    std::string report = readBytes(scratch.file("out/report.txt"));
    EXPECT_NE(report.find("picture 1 of pics/pict.idx: its item lies outside pict.dat"), std::string::npos)
        << report;
    EXPECT_NE(report.find("2 JPEG, 1 EMF"), std::string::npos) << report;
}

}  // namespace
}  // namespace morn::all
