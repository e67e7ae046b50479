// --help and --version of the four programs, which common/standard_options
// answers for all of them: the help begins with the program's usage and
// names each of its options, the version names the program, morn's
// version and the licence; both on standard output, with status 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace morn {
namespace {

TEST(Programs, HelpAndVersion) {
    struct Case {
        std::string name;
        std::string program;
        std::string usage;  // how the help begins
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"pixmorn",
         PIXMORN_PATH,
         "Usage: pixmorn [-v] [-d] [-j N] [-o outdir] -p pathname [pictno]\n",
         {"-p", "-f", "-o", "-j", "-v", "-d", "--help", "--version"}},
        {"litmorn",
         LITMORN_PATH,
         "Usage: litmorn [-i <datPath>] [-e <EncyclopaediaPath>] [itemno]\n",
         {"-i", "-e", "-j", "itemno", "--help", "--version"}},
        {"boxmorn",
         BOXMORN_PATH,
         "Usage: boxmorn <filename> [-o <outdir>] [-s]\n",
         {"-o", "-s", "--help", "--version"}},
        {"allmorn",
         ALLMORN_PATH,
         "Usage: allmorn [-j N] [--no-html] [--no-svg] [--lang ja|en] [--title TEXT]\n"
         "               [--gaiji FILE] [--replace]\n"
         "               [--zim FILE [--zim-title TEXT] [--zim-name NAME] [--zim-compression LEVEL]]\n"
         "               SOURCE OUTDIR\n",
         {"-j", "--no-html", "--no-svg", "--lang", "--title", "--gaiji", "--replace", "--zim", "--zim-title",
          "--zim-compression", "--help", "--version"}},
    };
    test::TempDir work;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ProgramRun help = test::runProgram(c.program, {"--help"}, work.path());
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.rfind(c.usage, 0), 0u) << help.out;
        for (const std::string& option : c.options)
            EXPECT_NE(help.out.find("\n  " + option + " "), std::string::npos) << option;

        test::ProgramRun version = test::runProgram(c.program, {"--version"}, work.path());
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.err, "");
        EXPECT_EQ(version.out.substr(0, version.out.find('\n') + 1), c.name + " (morn) " MORN_VERSION "\n");
        EXPECT_NE(version.out.find("License MIT"), std::string::npos);
    }
}

}  // namespace
}  // namespace morn
