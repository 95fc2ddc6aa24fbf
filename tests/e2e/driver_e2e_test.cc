// The driver and the error trap as the operator meets them: the binary run in a fresh directory.
#include <gtest/gtest.h>

#include <regex>

#include "helpers/binary_run.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

const char kBanner[] = "\nZELTA, V1.00\n";

TEST(DriverEndToEnd, NoArgumentShowsUsageAndWritesNothing) {
  ScratchDirectory dir;
  BinaryResult result = RunZelta(dir.path(), {});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.output, std::string(kBanner) +
                               "\n\n\nThe correct usage is: ZELTA [nodelist.xxx]\n"
                               "The nodelist to make small is in brackets.\n");
  EXPECT_EQ(result.errors, "");
  EXPECT_TRUE(DirectoryContents(dir.path()).empty());
}

TEST(DriverEndToEnd, HelpAndVersion) {
  ScratchDirectory dir;
  BinaryResult help = RunZelta(dir.path(), {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.output.find("The correct usage is: ZELTA [nodelist.xxx]"), std::string::npos);
  BinaryResult version = RunZelta(dir.path(), {"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.output, "zelta 1.00\n");
}

TEST(DriverEndToEnd, WritesHeaderAndFirstLineBesideALowerCaseNodelist) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", "");
  WriteFile("nodelist.123", CrLf({";A Friday, December 22, 2026 -- Day number 356", ";S"}));
  BinaryResult result = RunZelta(dir.path(), {"nodelist.123"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(ScreenRow(result.output, 17), "Processing Complete. No Errors.");
  std::string small = ReadFile("NODELIST.ZLT");
  std::regex header(
      ";A nodelist\\.123 \\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d Do NOT Update this list! "
      "Compiled by ZELTA\\.\r\n;A Friday, December 22, 2026 -- Day number 356\r\n");
  EXPECT_TRUE(std::regex_match(small, header)) << small;
}

TEST(DriverEndToEnd, FailuresEndThroughTheTrapWithTheirCode) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string nodelist;  // written as NODELIST.123 when not empty
    bool empty_nodelist;
    int exit_status;
    std::string last_rows;
  };
  const std::string missing =
      "\nA required file was not found in current directory. Ensure\n\n"
      "this program and the nodelist are in the same directory.\n";
  const Case cases[] = {
      {"missing nodelist", {"NODELIST.123"}, "", false, 53, missing},
      {"empty nodelist", {"NODELIST.123"}, "", true, 62,
       "\nAn untrapped error has been encountered. Please report the\n"
       "circumstances so that it may be fixed. Err#= 62\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", "");
    if (c.empty_nodelist) WriteFile("NODELIST.123", "");
    BinaryResult result = RunZelta(dir.path(), c.arguments);
    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_EQ(result.output.substr(result.output.size() - c.last_rows.size()), c.last_rows);
  }
}

}  // namespace
}  // namespace zelta::testing
