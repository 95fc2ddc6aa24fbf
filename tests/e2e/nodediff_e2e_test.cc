// The steps before the pass as the operator meets them: the binary run in a fresh directory on the
// weekly nodediff, include files and a missing configuration file.
#include <gtest/gtest.h>

#include <filesystem>

#include "helpers/binary_run.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

TEST(NodeDiffEndToEnd, AMissingConfigurationFileEndsTheRunAtItsFirstOpen) {
  ScratchDirectory dir;
  WriteFile("NODELIST.123", CrLf({";A list"}));
  BinaryResult result = RunZelta(dir.path(), {"NODELIST.123"});
  EXPECT_EQ(result.exit_status, 53);
  EXPECT_EQ(result.output,
            "\nZELTA, V1.00\n\n\n"
            "A required file was not found in current directory. Ensure\n\n"
            "this program and the nodelist are in the same directory.\n"
            "File: ZELTA.CFG\n");
  EXPECT_EQ(DirectoryContents(dir.path()).size(), 1u);
}

TEST(NodeDiffEndToEnd, TheNewNodelistTakesTheIncludedLinesAndNamesTheSmallList) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", CrLf({"APPLY DIFF", "INCLUDE", "POINTS.LST"}));
  WriteFile("ZELTA.CTL", "");
  WriteFile("nodelist.123", CrLf({";A old", ";S kept"}) + "\x1A");
  WriteFile("NODEDIFF.130", CrLf({";A old", "D1", "A1", ";A new", "C1"}));
  WriteFile("POINTS.LST", CrLf({";S points"}));
  BinaryResult result = RunZelta(dir.path(), {"nodelist.123"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(ScreenRow(result.output, 6),
            "Applying nodeDIFF.130 to nodelist.123 to make nodelist.130");
  EXPECT_EQ(ScreenRow(result.output, 7), "Adding POINTS.LST to nodelist.130");
  EXPECT_EQ(ReadFile("NODELIST.130"), CrLf({";A new", ";S kept", ";S points"}));
  EXPECT_EQ(ReadFile("nodelist.123"), CrLf({";A old", ";S kept"}) + "\x1A");
  std::string small = ReadFile("NODELIST.ZLT");
  EXPECT_EQ(small.substr(0, 17), ";A nodelist.130 1") << small;
  EXPECT_NE(small.find("\r\n;A new\r\n"), std::string::npos) << small;
}

// A real chain, set up as a new operator would: the two files under the names zelta expects, a
// configuration file with "APPLY DIFF", an empty selection file.
TEST(NodeDiffEndToEnd, ARealChainAppliedAsAnOperatorWould) {
  const std::filesystem::path chain =
      std::filesystem::path(ZELTA_SHARED_DATA) / "chains" / "tqwnet_234-290";
  if (!std::filesystem::exists(chain)) GTEST_SKIP() << "no shared nodelists at " << chain;
  ScratchDirectory dir;
  WriteFile("NODELIST.234", ReadFile((chain / "tqwnet.234").string()));
  WriteFile("NODEDIFF.241", ReadFile((chain / "tqwnet.d90").string()));
  WriteFile("ZELTA.CFG", CrLf({"APPLY DIFF"}));
  WriteFile("ZELTA.CTL", "");
  BinaryResult result = RunZelta(dir.path(), {"NODELIST.234"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(ScreenRow(result.output, 6),
            "Applying NODEDIFF.241 to NODELIST.234 to make NODELIST.241");
  EXPECT_EQ(ScreenRow(result.output, 17), "Processing Complete. No Errors.");
  std::string next = ReadFile((chain / "tqwnet.290").string());
  ASSERT_EQ(next.back(), '\x1A');
  next.pop_back();
  EXPECT_TRUE(ReadFile("NODELIST.241") == next);
  EXPECT_EQ(ReadFile("NODELIST.234"), ReadFile((chain / "tqwnet.234").string()));
  EXPECT_EQ(DirectoryContents(dir.path()).size(), 6u);
}

}  // namespace
}  // namespace zelta::testing
