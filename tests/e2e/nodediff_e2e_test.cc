// The steps before the pass as the operator meets them: the binary run in a fresh directory on the
// weekly nodediff, include files and a missing configuration file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "helpers/archives.h"
#include "helpers/binary_run.h"
#include "helpers/real_lists.h"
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
  EXPECT_TRUE(std::regex_search(small,
                                std::regex(SmallListHeaderPattern("nodelist.130") + ";A new\r\n"),
                                std::regex_constants::match_continuous))
      << small;
}

// Behind the end mark of a list stands what an earlier tool's includes left there, of any size; an
// include takes its place.
TEST(NodeDiffEndToEnd, AnIncludeReplacesWhatStandsBehindTheEndMarkWhateverItsSize) {
  const std::string head = CrLf({";A x", "Zone,1,Z,T,C,1,9600", "Region,1,R,T,C,1,2400"});
  for (size_t tail : {32766u, 32767u, 1u << 20}) {
    SCOPED_TRACE(tail);
    ScratchDirectory dir;
    WriteFile("NODELIST.123", head + "\x1A" + std::string(tail, 'J'));
    WriteFile("ZELTA.CFG", CrLf({"INCLUDE", "P.LST"}));
    WriteFile("P.LST", CrLf({";S point"}));
    WriteFile("ZELTA.CTL", CrLf({"REGION,1,"}));
    BinaryResult result = RunZelta(dir.path(), {"NODELIST.123"});
    EXPECT_EQ(result.exit_status, 0) << result.output;
    std::string nodelist = ReadFile("NODELIST.123");
    EXPECT_TRUE(nodelist == head + CrLf({";S point"}) + "\x1A")
        << nodelist.size() << " bytes: " << ::testing::PrintToString(nodelist.substr(0, 120));
    EXPECT_NE(ReadFile("NODELIST.ZLT").find("\r\n;S point\r\n"), std::string::npos);
    EXPECT_EQ(DirectoryContents(dir.path()).size(), 5u);
  }
}

// A real chain, set up as a new operator would: the two files under the names zelta expects, a
// configuration file with "APPLY DIFF", an empty selection file.
TEST(NodeDiffEndToEnd, ARealChainAppliedAsAnOperatorWould) {
  const std::filesystem::path chain =
      std::filesystem::path(ZELTA_SHARED_DATA) / "chains" / "tqwnet_234-290";
  NEEDS_REAL_LISTS(chain);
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

// The real week's files as an operator meets them when the nodediff does not fit: cut short in
// transfer, last week's, or with a data line changed. Each ends with 65 before any file changes,
// with DELETE OLD and RENAME configured.
TEST(NodeDiffEndToEnd, ARealNodediffThatDoesNotFitEndsWith65) {
  const std::filesystem::path chains = std::filesystem::path(ZELTA_SHARED_DATA) / "chains";
  NEEDS_REAL_LISTS(chains);
  const std::string fidonet_diff = ReadFile((chains / "fidonet_362-003/nodediff.003").string());
  std::string changed = ReadFile((chains / "tqwnet_325-002/tqwnet.d39").string());
  // The last line it adds loses its flag U: ",IBN,U,MY" becomes ",IBN,,MY".
  size_t at = changed.rfind(",");
  ASSERT_EQ(changed.substr(at - 2, 3), ",U,");
  changed.erase(at - 1, 1);
  struct Case {
    const char* name;
    const char* old_list;  // in chains/
    const char* nodelist;
    std::string diff;
    const char* diff_name;
    std::string reason;
  };
  const Case cases[] = {
      {"cut short at byte 19000", "fidonet_362-003/nodelist.362", "NODELIST.362",
       fidonet_diff.substr(0, 19000), "NODEDIFF.003",
       "NODELIST.003: CRC 26273 computed, 02616 stated in its first line."},
      {"last week's nodediff", "tqwnet_325-002/tqwnet.332", "NODELIST.332",
       ReadFile((chains / "tqwnet_325-002/tqwnet.d32").string()), "NODEDIFF.339",
       "NODEDIFF.339: its first line is not the first line of NODELIST.332."},
      {"a data line changed", "tqwnet_325-002/tqwnet.332", "NODELIST.332", changed, "NODEDIFF.339",
       "NODELIST.339: CRC 32647 computed, 52385 stated in its first line."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteFile(c.nodelist, ReadFile((chains / c.old_list).string()));
    WriteFile(c.diff_name, c.diff);
    WriteFile("ZELTA.CFG", CrLf({"APPLY DIFF", "DELETE OLD", "RENAME"}));
    WriteFile("ZELTA.CTL", "");
    std::map<std::string, std::string> before = DirectoryContents(dir.path());
    BinaryResult result = RunZelta(dir.path(), {c.nodelist});
    EXPECT_EQ(result.exit_status, 65);
    std::vector<std::string> rows = ScreenRows(result.output);
    ASSERT_GE(rows.size(), 6u) << result.output;
    EXPECT_EQ(
        std::vector<std::string>(rows.end() - 4, rows.end()),
        (std::vector<std::string>{
            "", "The nodediff does not fit the nodelist; nothing was changed.", "", c.reason}))
        << result.output;
    EXPECT_TRUE(DirectoryContents(dir.path()) == before) << "a file changed";
  }
}

// A week with an include file, then the next week's nodediff applied to the list the include
// scan appended to: the next list as published, with the include lines once.
TEST(NodeDiffEndToEnd, IncludeLinesAreNotCarriedIntoNextWeeksList) {
  const std::filesystem::path chain =
      std::filesystem::path(ZELTA_SHARED_DATA) / "chains" / "tqwnet_325-002";
  NEEDS_REAL_LISTS(chain);
  ScratchDirectory dir;
  const std::string points = CrLf({";S Local points", ",99,My_Point,Hilltop,Operator"});
  WriteFile("POINTS.LST", points);
  WriteFile("ZELTA.CTL", "");
  WriteFile("NODELIST.325", ReadFile((chain / "tqwnet.325").string()));
  WriteFile("ZELTA.CFG", CrLf({"INCLUDE", "POINTS.LST"}));
  ASSERT_EQ(RunZelta(dir.path(), {"NODELIST.325"}).exit_status, 0);

  WriteFile("NODEDIFF.332", ReadFile((chain / "tqwnet.d32").string()));
  WriteFile("ZELTA.CFG", CrLf({"APPLY DIFF", "INCLUDE", "POINTS.LST"}));
  BinaryResult result = RunZelta(dir.path(), {"NODELIST.325"});
  EXPECT_EQ(result.exit_status, 0);
  std::string next = ReadFile((chain / "tqwnet.332").string());
  ASSERT_EQ(next.back(), '\x1A');
  next.pop_back();
  EXPECT_TRUE(ReadFile("NODELIST.332") == next + points) << "not the next list and its points";
}

// The binary loads the archive library itself when a nodediff comes archived.
TEST(NodeDiffEndToEnd, AnArchivedNodediffAsTheOperatorGetsIt) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", CrLf({"APPLY DIFF"}));
  WriteFile("ZELTA.CTL", "");
  WriteFile("NODELIST.123", CrLf({";A old", ";S kept"}));
  WriteArchive("nodediff.z30", "zip",
               {{"NODEDIFF.130", CrLf({";A old", "D1", "A1", ";A new", "C1"})}});
  BinaryResult result = RunZelta(dir.path(), {"NODELIST.123"});
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(ScreenRow(result.output, 6),
            "Applying NODEDIFF.Z30 to NODELIST.123 to make NODELIST.130");
  EXPECT_EQ(ReadFile("NODELIST.130"), CrLf({";A new", ";S kept"}));
  EXPECT_EQ(DirectoryContents(dir.path()).size(), 6u) << "an unpacked file was left";
}

}  // namespace
}  // namespace zelta::testing
