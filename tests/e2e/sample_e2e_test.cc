// The README's demonstration: the bundled sample week, run by the built binary in a scratch copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "helpers/binary_run.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

const std::string kSource = ZELTA_SOURCE_DIR;

// The sample's nodediff is applied, the points are added, the hosts are kept, the new full
// nodelist is deleted and the small list takes its name: the settings stay, the new list is small.
// The same week with every file saved by a Linux editor (LF line ends) reads line for line and
// gives the same week; what zelta writes still ends its lines with CR LF.
TEST(SampleEndToEnd, TheWeekOfTheSampleLeavesTheSmallListUnderTheNewName) {
  for (bool linux_line_ends : {false, true}) {
    SCOPED_TRACE(linux_line_ends ? "LF line ends" : "as shipped");
    ScratchDirectory dir;
    std::map<std::string, std::string> sample = DirectoryContents(kSource + "/sample");
    for (auto& [name, bytes] : sample) {
      if (linux_line_ends) bytes = std::regex_replace(bytes, std::regex("\r\n"), "\n");
      WriteFile(name, bytes);
    }

    BinaryResult result = RunZelta(dir.path(), {"NODELIST.351"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.output, ReadFile(kSource + "/tests/e2e/expected/sample_screen.txt"));

    std::map<std::string, std::string> left = DirectoryContents(dir.path());
    std::map<std::string, std::string> wanted = sample;
    wanted["NODELIST.358"] = left["NODELIST.358"];
    EXPECT_EQ(left, wanted);
    const std::string& small = left["NODELIST.358"];
    size_t header_end = small.find("\r\n") + 2;
    std::regex header(SmallListHeaderPattern("NODELIST.358"));
    EXPECT_TRUE(std::regex_match(small.substr(0, header_end), header)) << small;
    EXPECT_EQ(small.substr(header_end),
              ReadFile(kSource + "/tests/e2e/expected/sample_NODELIST.358.body"));
  }
}

// A day number mistyped in a directory whose settings include a points file: the include finds no
// list to append to and ends the run where it stands, so no list of the points alone is made, the
// small list of last week stays and no after-step runs.
TEST(SampleEndToEnd, AMistypedListNameWithAnIncludeMakesNothing) {
  ScratchDirectory dir;
  for (const auto& [name, bytes] : DirectoryContents(kSource + "/sample")) WriteFile(name, bytes);
  WriteFile("ZELTA.CFG", "INCLUDE\r\nPOINTS.LST\r\nKEEPHOST\r\nSHELL touch after-steps\r\n");
  ASSERT_EQ(RunZelta(dir.path(), {"NODELIST.351"}).exit_status, 0);
  std::filesystem::remove("after-steps");
  const std::map<std::string, std::string> before = DirectoryContents(dir.path());
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"NODELIST.352"}, {"--quiet", "NODELIST.352"}}) {
    SCOPED_TRACE(arguments.size() == 1 ? "on the screen" : "quiet");
    BinaryResult result = RunZelta(dir.path(), arguments);
    EXPECT_EQ(result.exit_status, 53);
    EXPECT_EQ(result.output,
              "\nZELTA, V1.00\n\nChecking .CFG\nAdding POINTS.LST to NODELIST.352\n\n"
              "A required file was not found in current directory. Ensure\n\n"
              "this program and the nodelist are in the same directory.\nFile: NODELIST.352\n");
    EXPECT_EQ(DirectoryContents(dir.path()), before);
  }
}

}  // namespace
}  // namespace zelta::testing
