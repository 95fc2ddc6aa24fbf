// Include files: what the include scan appends to the nodelist, in which order, and what it
// refuses.
#include "nodelist/include_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "helpers/in_process_run.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

const std::string kNodelist = CrLf({";A list", "L2"});

struct IncludeCase {
  const char* name;
  std::vector<std::string> config;
  std::string nodelist;  // "-" for no nodelist file
  std::string expected;
  std::vector<std::string> screen;  // the rows the scan prints
};

// The scan as the driver runs it, over include files A.LST (two lines), B.LST (one line, ending in
// an end mark), EMPTY.LST and one named INCLUDE.
void RunScanCases(const std::vector<IncludeCase>& cases) {
  for (const IncludeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", CrLf(c.config));
    if (c.nodelist != "-") WriteFile("NODELIST.123", c.nodelist);
    WriteFile("A.LST", CrLf({"A1", "A2"}));
    WriteFile("B.LST",
              "B1\x1A"
              "B2\r\n");
    WriteFile("EMPTY.LST", "");
    WriteFile("INCLUDE", CrLf({"I1"}));
    InProcessRun zelta;
    zelta.run.nodelist_name = "NODELIST.123";
    RunIncludeScan(zelta.run);
    EXPECT_EQ(ReadFile("NODELIST.123"), c.expected);
    EXPECT_EQ(ScreenRows(zelta.ScreenText()), c.screen);
    EXPECT_EQ(zelta.fs.open_handles(), 0u);
  }
}

TEST(IncludeScan, AppendsEveryIncludedFileInFileOrder) {
  const std::string adding_a = "Adding A.LST to NODELIST.123";
  RunScanCases({
      {"each INCLUDE line, repeats too",
       {"INCLUDE", "A.LST", "KEEPHOST", "include", "B.LST", "Include", "A.LST"},
       kNodelist,
       kNodelist + CrLf({"A1", "A2", "B1", "A1", "A2"}),
       {adding_a, "Adding B.LST to NODELIST.123", adding_a}},
      {"the name is shown as written",
       {"INCLUDE", "a.lst"},
       kNodelist,
       kNodelist + CrLf({"A1", "A2"}),
       {"Adding a.lst to NODELIST.123"}},
      {"an empty operand names no file",
       {"INCLUDE", "", "INCLUDE", "A.LST"},
       kNodelist,
       kNodelist + CrLf({"A1", "A2"}),
       {adding_a}},
      {"an operand reading INCLUDE is a file name",
       {"INCLUDE", "INCLUDE", "A.LST"},
       kNodelist,
       kNodelist + CrLf({"I1"}),
       {"Adding INCLUDE to NODELIST.123"}},
      {"no directive", {"INCLUDE ", "A.LST"}, kNodelist, kNodelist, {}},
      {"an empty include file",
       {"INCLUDE", "EMPTY.LST"},
       kNodelist,
       kNodelist,
       {"Adding EMPTY.LST to NODELIST.123"}},
      {"a missing nodelist is made", {"INCLUDE", "A.LST"}, "-", CrLf({"A1", "A2"}), {adding_a}},
  });
}

// The nodelist as distributed ends with an end mark, and a channel never reads past it: the
// included lines take the place of the trailing run and the end mark follows them.
TEST(IncludeScan, IncludedLinesStandBeforeTheEndMark) {
  RunScanCases({
      {"one end mark",
       {"INCLUDE", "A.LST", "INCLUDE", "A.LST"},
       kNodelist + "\x1A",
       kNodelist + CrLf({"A1", "A2", "A1", "A2"}) + "\x1A",
       {"Adding A.LST to NODELIST.123", "Adding A.LST to NODELIST.123"}},
      {"a run of end marks",
       {"INCLUDE", "A.LST"},
       kNodelist + std::string(300, '\x1A'),
       kNodelist + CrLf({"A1", "A2"}) + "\x1A",
       {"Adding A.LST to NODELIST.123"}},
      {"a nodelist of end marks only",
       {"INCLUDE", "A.LST"},
       "\x1A\x1A",
       CrLf({"A1", "A2"}) + "\x1A",
       {"Adding A.LST to NODELIST.123"}},
      {"an empty include file changes nothing",
       {"INCLUDE", "EMPTY.LST"},
       kNodelist + "\x1A\x1A",
       kNodelist + "\x1A\x1A",
       {"Adding EMPTY.LST to NODELIST.123"}},
      // Only a trailing run is the end of the list; an end mark inside it is left alone.
      {"bytes after the end mark",
       {"INCLUDE", "A.LST"},
       kNodelist + "\x1A\r\n",
       kNodelist + "\x1A\r\n" + CrLf({"A1", "A2"}),
       {"Adding A.LST to NODELIST.123"}},
  });
}

TEST(IncludeScan, ThePassReadsTheIncludedLines) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", CrLf({"INCLUDE", "A.LST"}));
  WriteFile("NODELIST.123", kNodelist + "\x1A");
  WriteFile("A.LST", CrLf({"A1", "A2"}));
  InProcessRun zelta;
  zelta.run.nodelist_name = "NODELIST.123";
  RunIncludeScan(zelta.run);
  zelta.channels.OpenChannel(1, "NODELIST.123", OpenMode::kInput);
  std::vector<std::string> lines;
  while (!zelta.channels.AtEnd(1)) lines.push_back(zelta.channels.ReadLine(1));
  zelta.channels.CloseAll();
  EXPECT_EQ(lines, (std::vector<std::string>{";A list", "L2", "A1", "A2"}));
}

// Failures end the run through the trap; what was appended before stays appended.
TEST(IncludeScan, FailuresEndTheRunAfterTheAddingLine) {
  const std::string general = "An untrapped error has been encountered. Please report the";
  struct Case {
    const char* name;
    std::vector<std::string> config;
    int code;
    std::string nodelist_after;
    std::vector<std::string> last_rows;
  };
  const Case cases[] = {
      {"a missing include file",
       {"INCLUDE", "A.LST", "INCLUDE", "MISSING.LST", "INCLUDE", "A.LST"},
       kFileNotFound,
       kNodelist + CrLf({"A1", "A2"}) + "\x1A",
       {"Adding MISSING.LST to NODELIST.123", "",
        "A required file was not found in current directory. Ensure", "",
        "this program and the nodelist are in the same directory.", "File: MISSING.LST"}},
      {"INCLUDE as the last line",
       {"INCLUDE", "A.LST", "INCLUDE"},
       kInputPastEnd,
       kNodelist + CrLf({"A1", "A2"}) + "\x1A",
       {"Adding A.LST to NODELIST.123", "", general,
        "circumstances so that it may be fixed. Err#= 62", "File: ZELTA.CFG"}},
      // The host would take the name only up to the NUL byte and open A.LST; the screen shows the
      // byte as a blank.
      {"a NUL byte in the name",
       {"INCLUDE", "A.LST", "INCLUDE", std::string("A.LST\0B", 7)},
       kBadFileName,
       kNodelist + CrLf({"A1", "A2"}) + "\x1A",
       {"Adding A.LST B to NODELIST.123", "", general,
        "circumstances so that it may be fixed. Err#= 64", "File: A.LST B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", CrLf(c.config));
    WriteFile("NODELIST.123", kNodelist + "\x1A");
    WriteFile("A.LST", CrLf({"A1", "A2"}));
    InProcessRun zelta;
    ProgramEnded ended = zelta.Run("NODELIST.123");
    EXPECT_EQ(ended.exit_status, c.code);
    EXPECT_EQ(ReadFile("NODELIST.123"), c.nodelist_after);
    std::vector<std::string> rows = ScreenRows(zelta.ScreenText());
    ASSERT_GE(rows.size(), c.last_rows.size());
    EXPECT_EQ(std::vector<std::string>(rows.end() - c.last_rows.size(), rows.end()), c.last_rows);
    EXPECT_FALSE(FileExists("NODELIST.ZLT"));
  }
}

// The nodelist appended to itself would grow until the disk is full, under whatever name it is
// included: the same file is refused before anything is appended or cut, and the trap names the
// include.
TEST(IncludeScan, TheNodelistItselfIsRefused) {
  for (const char* spelling : {"NODELIST.123", "nodelist.123", "./NODELIST.123", "absolute",
                               "SYMLINK.LST", "HARDLINK.LST"}) {
    SCOPED_TRACE(spelling);
    ScratchDirectory dir;
    std::string name = spelling;
    if (name == "absolute") name = dir.path() + "/NODELIST.123";
    WriteFile("ZELTA.CFG", CrLf({"INCLUDE", "A.LST", "INCLUDE", name, "INCLUDE", "A.LST"}));
    WriteFile("NODELIST.123", kNodelist + "\x1A");
    WriteFile("A.LST", CrLf({"A1"}));
    ASSERT_EQ(symlink("NODELIST.123", "SYMLINK.LST"), 0);
    ASSERT_EQ(link("NODELIST.123", "HARDLINK.LST"), 0);
    InProcessRun zelta;
    ProgramEnded ended = zelta.Run("NODELIST.123");
    EXPECT_EQ(ended.exit_status, kAccessDenied);
    EXPECT_EQ(ReadFile("NODELIST.123"), kNodelist + CrLf({"A1"}) + "\x1A");
    std::vector<std::string> rows = ScreenRows(zelta.ScreenText());
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[rows.size() - 5], "Adding " + name + " to NODELIST.123");
    EXPECT_EQ(rows[rows.size() - 2], "circumstances so that it may be fixed. Err#= 75");
    EXPECT_EQ(rows.back(), "File: " + name);
  }
}

}  // namespace
}  // namespace zelta::testing
