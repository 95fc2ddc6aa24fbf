// Nodediff application: the names it forms, the commands it carries out, and what it leaves on disk
// when it fails, is refused, or meets a fault on any of its calls.
#include "nodelist/node_diff.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "helpers/fault_sweep.h"
#include "helpers/in_process_run.h"
#include "helpers/real_lists.h"
#include "helpers/scratch.h"
#include "host/signals.h"

namespace zelta::testing {
namespace {

// A nodediff's first line is the first line of the old nodelist it fits.
const std::string kOldHeader = ";A old list";
const std::vector<std::string> kOldLines = {kOldHeader, "O2", "O3", "O4"};

// The files of a run that applies NODEDIFF.130 to NODELIST.123; the pass after it finds nothing
// to select.
void WriteDiffFixture(const std::vector<std::string>& old_lines,
                      const std::vector<std::string>& diff_lines) {
  WriteFile("ZELTA.CFG", CrLf({"APPLY DIFF"}));
  WriteFile("ZELTA.CTL", "");
  WriteFile("NODELIST.123", CrLf(old_lines));
  WriteFile("NODEDIFF.130", CrLf(diff_lines));
}

// The APPLY DIFF step on `nodelist` in the current directory: the new list's name, none without
// the directive.
std::optional<Text> ApplyTo(InProcessRun& zelta, const std::string& nodelist) {
  zelta.run.nodelist_name = nodelist;
  return ApplyNodeDiff(zelta.run);
}

struct Applied {
  std::optional<Text> new_name;
  std::vector<std::string> lines;  // of NODELIST.130
};

// The nodediff applied to the old lines in a fresh directory.
Applied ApplyAndRead(const std::vector<std::string>& old_lines,
                     const std::vector<std::string>& diff_lines) {
  ScratchDirectory dir;
  WriteDiffFixture(old_lines, diff_lines);
  InProcessRun zelta;
  std::optional<Text> new_name = ApplyTo(zelta, "NODELIST.123");
  return {new_name, SplitCrLf(ReadFile("NODELIST.130"))};
}

TEST(FormNodeDiffNames, NamesFollowTheDayNumber) {
  struct Case {
    const char* nodelist;
    const char* diff;
    const char* next;
  };
  const Case cases[] = {
      {"NODELIST.123", "NODEDIFF.130", "NODELIST.130"},
      // No wrap at the year's end.
      {"NODELIST.362", "NODEDIFF.369", "NODELIST.369"},
      {"NL/NODELIST.123", "NL/NODEDIFF.130", "NL/NODELIST.130"},
      {"C:\\NL\\NODELIST.123", "C:\\NL\\NODEDIFF.130", "C:\\NL\\NODELIST.130"},
      {"nodelist.123", "nodeDIFF.130", "nodelist.130"},
      {"LIST.123", "DIFF.130", "LIST.130"},
      // Below 100 the day keeps three digits; from 1000 on its last three are used.
      {"NODELIST.005", "NODEDIFF.012", "NODELIST.012"},
      {"NODELIST.092", "NODEDIFF.099", "NODELIST.099"},
      {"NODELIST.093", "NODEDIFF.100", "NODELIST.100"},
      {"NODELIST.993", "NODEDIFF.000", "NODELIST.000"},
      {"NODELIST.ABC", "NODEDIFF.007", "NODELIST.007"},
      {"NODELIST.-12", "NODEDIFF.-05", "NODELIST.-05"},
      // 9.5 goes to the even neighbour.
      {"NODELIST.2.5", "NODEDIFF.010", "NODELIST.010"},
      {"NODELIST. 12", "NODEDIFF.019", "NODELIST.019"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nodelist);
    NodeDiffNames names = FormNodeDiffNames(c.nodelist);
    EXPECT_EQ(names.diff_name, c.diff);
    EXPECT_EQ(names.old_name, c.nodelist);
    EXPECT_EQ(names.new_name, c.next);
  }
}

TEST(FormNodeDiffNames, ShortNamesAndHugeDayNumbersFail) {
  const std::pair<const char*, int> cases[] = {
      {"LIST.12", kInvalidArgument},
      {"N.123", kInvalidArgument},
      {"NODELIST.1E9", kOverflow},
      {"NODELIST.9E4", kOverflow},
  };
  for (const auto& [name, code] : cases) {
    try {
      FormNodeDiffNames(name);
      ADD_FAILURE() << name << " gave names";
    } catch (const RunError& error) {
      EXPECT_EQ(error.code(), code) << name;
    }
  }
}

// The build stages the new nodelist: as an unnamed file where the file system has them, else under
// a hidden temporary name that is removed again when the build fails. Each build test runs both
// ways.
class NodeDiffBuild : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!UnnamedFiles()) return;
    RealFileSystem real;
    std::optional<int> probe = real.OpenUnnamed(std::filesystem::temp_directory_path().string());
    if (!probe) GTEST_SKIP() << "the temporary directory's file system has no unnamed files";
    real.Close(*probe);
  }
  bool UnnamedFiles() const { return GetParam(); }
  void Prepare(FaultFileSystem& fs) const {
    if (!UnnamedFiles()) fs.DisableUnnamedFiles();
  }
};

INSTANTIATE_TEST_SUITE_P(Staging, NodeDiffBuild, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "UnnamedFile" : "NamedTemporaryFile";
                         });

TEST_P(NodeDiffBuild, WorkedExample) {
  ScratchDirectory dir;
  WriteDiffFixture({"L1", "L2", "L3", "L4", "L5"}, {"L1", "C1", "D1", "A1", "X", "C2"});
  std::string old_list = ReadFile("NODELIST.123");
  std::string diff = ReadFile("NODEDIFF.130");
  InProcessRun zelta;
  Prepare(zelta.fs);
  ProgramEnded ended = zelta.Run("NODELIST.123");
  EXPECT_EQ(ended.exit_status, 0);
  EXPECT_EQ(ReadFile("NODELIST.130"), CrLf({"L1", "X", "L3", "L4", "L5"}));
  std::string screen = zelta.ScreenText();
  EXPECT_EQ(ScreenRow(screen, 4), "Checking .CFG");
  EXPECT_EQ(ScreenRow(screen, 5), "ZELTA will apply Nodediff.");
  EXPECT_EQ(ScreenRow(screen, 6), "Applying NODEDIFF.130 to NODELIST.123 to make NODELIST.130");
  // The rest of the run works on the new nodelist.
  EXPECT_EQ(ReadFile("NODELIST.ZLT").substr(0, FixedHeader("NODELIST.130").size() + 4),
            FixedHeader("NODELIST.130") + "L1\r\n");
  EXPECT_EQ(ReadFile("NODELIST.123"), old_list);
  EXPECT_EQ(ReadFile("NODEDIFF.130"), diff);
  std::map<std::string, std::string> left = DirectoryContents(dir.path());
  EXPECT_EQ(left.size(), 6u) << "a temporary file was left behind";
}

TEST(ApplyNodeDiff, WithoutTheDirectiveOnlyTheCheckIsShown) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", CrLf({"APPLY DIFF ", "apply  diff"}));
  WriteFile("NODELIST.123", CrLf({"L1"}));
  WriteFile("NODEDIFF.130", CrLf({kOldHeader, "D1"}));
  InProcessRun zelta;
  EXPECT_EQ(ApplyTo(zelta, "NODELIST.123"), std::nullopt);
  EXPECT_EQ(zelta.run.nodelist_name, "NODELIST.123");
  EXPECT_EQ(zelta.ScreenText(), "Checking .CFG\n");
  EXPECT_FALSE(FileExists("NODELIST.130"));
  EXPECT_FALSE(zelta.channels.IsOpen(4));
}

TEST(ApplyNodeDiff, CarriesOutEachCommandOnExactlyItsCount) {
  struct Case {
    const char* name;
    std::vector<std::string> diff;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {"first line only: a copy", {kOldHeader}, kOldLines},
      {"bare A adds nothing", {kOldHeader, "A", "D1"}, {"O2", "O3", "O4"}},
      {"blank before the count",
       {kOldHeader, "A 2", "x", "y"},
       {"x", "y", ";A old list", "O2", "O3", "O4"}},
      {"2.9 handles two", {kOldHeader, "D2.9"}, {"O3", "O4"}},
      {"eighteen digits below 3", {kOldHeader, "D2.99999999999999999"}, {"O3", "O4"}},
      {"negative count", {kOldHeader, "D-2", "C-1"}, kOldLines},
      {"other base", {kOldHeader, "D&H2"}, {"O3", "O4"}},
      {"small letters are no commands", {kOldHeader, "d1", "a1", "c9"}, kOldLines},
      {"unknown and empty lines", {kOldHeader, "", "X3", " D1"}, kOldLines},
      {"comment between commands",
       {kOldHeader, "C1", ";S note", "D1"},
       {";A old list", ";S note", "O3", "O4"}},
      {"data lines are never commands",
       {kOldHeader, "A3", ";S in block", "D9", "", "C1"},
       {";S in block", "D9", "", ";A old list", "O2", "O3", "O4"}},
      {"counts use the old list up", {kOldHeader, "D1", "C2", "D1"}, {"O2", "O3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Applied applied = ApplyAndRead(kOldLines, c.diff);
    EXPECT_EQ(applied.new_name, "NODELIST.130");
    EXPECT_EQ(applied.lines, c.written);
  }
}

// 32767 is the largest count a command line can give; each command takes exactly that many lines.
TEST(ApplyNodeDiff, TheLargestCountIsCarriedOutExactly) {
  std::vector<std::string> old_lines;
  std::vector<std::string> added;
  for (int i = 1; i <= 32768; ++i) old_lines.push_back("O" + std::to_string(i));
  for (int i = 1; i <= 32767; ++i) added.push_back("N" + std::to_string(i));
  std::vector<std::string> add_diff = {"O1", "A32767"};
  add_diff.insert(add_diff.end(), added.begin(), added.end());
  // A data line too few would be read as a command, one too many would swallow "D32767".
  add_diff.push_back("D32767");
  std::vector<std::string> added_then_last = added;
  added_then_last.push_back("O32768");
  struct Case {
    const char* name;
    std::vector<std::string> diff;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {"C32767", {"O1", "C32767", "D1"}, {old_lines.begin(), old_lines.end() - 1}},
      {"D32767", {"O1", "D32767"}, {"O32768"}},
      {"A32767", add_diff, added_then_last},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ApplyAndRead(old_lines, c.diff).lines, c.written);
  }
}

TEST(ApplyNodeDiff, LinesEndInCrLfWhateverTheOldFilesUsed) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", CrLf({"APPLY DIFF"}));
  WriteFile("NODELIST.123",
            "O1\rO2\r\n\nO3\nO4\n\x1A"
            "after the end mark\r\n");
  WriteFile("NODEDIFF.130", "O1\nA1\r\nX\r");
  InProcessRun zelta;
  ApplyTo(zelta, "NODELIST.123");
  EXPECT_EQ(ReadFile("NODELIST.130"), CrLf({"X", "O1", "O2", "O3", "O4"}));
}

// Every failure leaves the directory as it was: no new nodelist, no temporary file, and a file
// that already had the new name keeps its contents.
TEST_P(NodeDiffBuild, AFailedBuildLeavesNothingUnderTheNewName) {
  struct Case {
    const char* name;
    std::vector<std::string> diff;  // empty: no nodediff file
    bool old_list;
    bool empty_diff;
    int code;
  };
  const Case cases[] = {
      {"missing nodediff", {}, true, false, kFileNotFound},
      {"missing old nodelist", {kOldHeader, "C1"}, false, false, kFileNotFound},
      {"empty nodediff", {}, true, true, kInputPastEnd},
      {"copy beyond the old list", {kOldHeader, "C2", "A1", "X", "C3"}, true, false, kInputPastEnd},
      {"drop beyond the old list", {kOldHeader, "D5"}, true, false, kInputPastEnd},
      {"add beyond the nodediff", {kOldHeader, "C1", "A3", "X", "Y"}, true, false, kInputPastEnd},
      {"count beyond 16 bits", {kOldHeader, "C1", "C32768"}, true, false, kOverflow},
      {"count with a huge exponent", {kOldHeader, "A1E5"}, true, false, kOverflow},
  };
  for (const Case& c : cases) {
    for (bool last_week : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (last_week ? ", new name taken" : ""));
      ScratchDirectory dir;
      WriteFile("ZELTA.CFG", CrLf({"APPLY DIFF"}));
      if (c.old_list) WriteFile("NODELIST.123", CrLf(kOldLines));
      if (!c.diff.empty()) WriteFile("NODEDIFF.130", CrLf(c.diff));
      if (c.empty_diff) WriteFile("NODEDIFF.130", "");
      if (last_week) WriteFile("NODELIST.130", "last week's list\r\n");
      std::map<std::string, std::string> before = DirectoryContents(dir.path());
      InProcessRun zelta;
      Prepare(zelta.fs);
      ProgramEnded ended = zelta.Run("NODELIST.123");
      EXPECT_EQ(ended.exit_status, c.code);
      EXPECT_EQ(DirectoryContents(dir.path()), before);
      EXPECT_EQ(zelta.fs.open_handles(), 0u);
    }
  }
}

TEST_P(NodeDiffBuild, ACompleteBuildReplacesAFileOfTheNewName) {
  ScratchDirectory dir;
  WriteDiffFixture(kOldLines, {kOldHeader, "D1", "A1", ";A new list"});
  WriteFile("nodelist.130", "last week's list\r\n");
  InProcessRun zelta;
  Prepare(zelta.fs);
  ApplyTo(zelta, "NODELIST.123");
  // The name is matched in any case, as an Output channel would match it.
  EXPECT_EQ(ReadFile("nodelist.130"), CrLf({";A new list", "O2", "O3", "O4"}));
  EXPECT_FALSE(FileExists("NODELIST.130"));
  EXPECT_EQ(DirectoryContents(dir.path()).size(), 5u);
}

size_t ReadsOf(const FaultFileSystem& fs, const std::string& name) {
  size_t reads = 0;
  for (const RecordedCall& call : fs.calls()) {
    if (call.operation == "read" && call.path.ends_with(name)) ++reads;
  }
  return reads;
}

// The refusal comes where the new nodelist's channel is opened: after the two inputs are open, and
// before any line of the nodediff is read or a temporary file made.
TEST_P(NodeDiffBuild, ANewNameThatCannotBeWrittenIsRefusedAtItsOpen) {
  for (const char* kind : {"directory", "read-only file"}) {
    SCOPED_TRACE(kind);
    ScratchDirectory dir;
    WriteDiffFixture(kOldLines, {kOldHeader, "C1"});
    InProcessRun zelta;
    Prepare(zelta.fs);
    if (std::string(kind) == "directory") {
      std::filesystem::create_directory("NODELIST.130");
    } else {
      WriteFile("NODELIST.130", "last week's list\r\n");
      chmod("NODELIST.130", 0444);
      // An administrator may write to a read-only file; the host's refusal is then put in place.
      if (geteuid() == 0) zelta.fs.FailOperation("open", 3, EACCES);
    }
    std::map<std::string, std::string> before = DirectoryContents(dir.path());
    ProgramEnded ended = zelta.Run("NODELIST.123");
    EXPECT_EQ(ended.exit_status, kAccessDenied);
    EXPECT_EQ(ScreenRow(zelta.ScreenText(), 9), "circumstances so that it may be fixed. Err#= 75");
    EXPECT_EQ(DirectoryContents(dir.path()), before);
    std::vector<std::string> opened;
    for (const RecordedCall& call : zelta.fs.calls()) {
      if (call.operation == "open") opened.push_back(call.path);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"ZELTA.CFG", "NODEDIFF.130", "NODELIST.123",
                                                "NODELIST.130"}));
    // The nodediff's first block is read when its channel opens; no line is taken from it.
    EXPECT_EQ(ReadsOf(zelta.fs, "NODEDIFF.130"), 1u);
    for (const RecordedCall& call : zelta.fs.calls()) {
      EXPECT_EQ(call.path.find(".zelta-"), std::string::npos) << call.operation << " " << call.path;
    }
  }
}

// A nodelist whose name ends in DIFF.nnn names its nodediff as its own new list: building it would
// replace the nodediff, which a run never changes.
TEST(ApplyNodeDiff, ANewListThatWouldReplaceItsNodediffIsRefused) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", CrLf({"APPLY DIFF"}));
  WriteFile("NODEDIFF.123", CrLf(kOldLines));
  WriteFile("nodediff.130", CrLf({kOldHeader, "C1"}));
  std::map<std::string, std::string> before = DirectoryContents(dir.path());
  InProcessRun zelta;
  EXPECT_EQ(zelta.Run("NODEDIFF.123").exit_status, kAccessDenied);
  EXPECT_EQ(ScreenRows(zelta.ScreenText()).back(), "File: NODEDIFF.130");
  EXPECT_EQ(DirectoryContents(dir.path()), before);
}

// The new list's first line states the CRC of the lines after it, "O2" to "O4" with CR LF each.
const char kNewHeaderWithCrc[] = ";A new list : 09221";
const std::vector<std::string> kFittingDiff = {kOldHeader, "D1", "A1", kNewHeaderWithCrc, "C3"};
const char kDoesNotFit[] = "The nodediff does not fit the nodelist; nothing was changed.";

// A nodediff that does not fit ends the run with 65 before anything acts on what it made: every
// file stays as it was, no after-step runs, and the screen says why under the "Applying" line.
TEST_P(NodeDiffBuild, ANodediffThatDoesNotFitChangesNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> diff;
    const char* reason;
  };
  const Case cases[] = {
      {"last week's nodediff",
       {";A older list", "D1", "A1", kNewHeaderWithCrc, "C3"},
       "NODEDIFF.130: its first line is not the first line of NODELIST.123."},
      {"cut short before its last command",
       {kOldHeader, "D1", "A1", kNewHeaderWithCrc, "C2"},
       "NODELIST.130: CRC 61184 computed, 09221 stated in its first line."},
      {"a data line changed",
       {kOldHeader, "D1", "A1", kNewHeaderWithCrc, "C2", "D1", "A1", "OX"},
       "NODELIST.130: CRC 51727 computed, 09221 stated in its first line."},
      // Only the first line is compared: a nodediff that states the old list's CRC fits any list
      // with that first line.
      {"first lines differing in a blank",
       {kOldHeader + " ", "D1", "A1", kNewHeaderWithCrc, "C3"},
       "NODEDIFF.130: its first line is not the first line of NODELIST.123."},
  };
  for (const Case& c : cases) {
    for (bool last_week : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (last_week ? ", new name taken" : ""));
      ScratchDirectory dir;
      WriteDiffFixture(kOldLines, c.diff);
      WriteFile("ZELTA.CFG", CrLf({"APPLY DIFF", "INCLUDE", "POINTS.LST", "DELETE OLD", "RENAME",
                                   "SHELL echo done"}));
      WriteFile("POINTS.LST", CrLf({",99,Point"}));
      if (last_week) WriteFile("NODELIST.130", "last week's list\r\n");
      std::map<std::string, std::string> before = DirectoryContents(dir.path());
      InProcessRun zelta;
      Prepare(zelta.fs);
      ProgramEnded ended = zelta.Run("NODELIST.123");
      EXPECT_EQ(ended.exit_status, kNodeDiffDoesNotFit);
      std::vector<std::string> rows = ScreenRows(zelta.ScreenText());
      EXPECT_EQ(
          std::vector<std::string>(rows.begin() + 5, rows.end()),
          (std::vector<std::string>{"Applying NODEDIFF.130 to NODELIST.123 to make NODELIST.130",
                                    "", kDoesNotFit, "", c.reason}));
      EXPECT_EQ(DirectoryContents(dir.path()), before);
      EXPECT_TRUE(zelta.commands.started.empty());
      EXPECT_EQ(zelta.fs.open_handles(), 0u);
    }
  }
}

// Lines of the old nodelist that no command consumed are what an earlier include scan appended:
// where the new list's CRC holds they are left out, so this run's scan appends them once. Without
// a stated CRC they end the new list.
TEST(ApplyNodeDiff, TheOldListsLeftoverLinesGoOnlyWhereACrcHolds) {
  std::vector<std::string> included = kOldLines;
  included.insert(included.end(), {";S local points", ",99,Point"});
  std::vector<std::string> without_crc = kFittingDiff;
  without_crc[3] = ";A new list";
  struct Case {
    const char* name;
    std::vector<std::string> diff;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {"CRC stated and holding", kFittingDiff, {kNewHeaderWithCrc, "O2", "O3", "O4"}},
      {"no CRC stated",
       without_crc,
       {";A new list", "O2", "O3", "O4", ";S local points", ",99,Point"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ApplyAndRead(included, c.diff).lines, c.written);
  }
}

// Past day 365 the next year's nodediff is looked for: for NODELIST.362, NODEDIFF.003 (after a
// leap year) and then NODEDIFF.004, the first whose first line is the old list's.
TEST(ChooseNodeDiff, PastTheYearsEndTheNextYearsNodediffIsTaken) {
  const std::string fits = CrLf({kOldHeader, "C4"});
  const std::string other = CrLf({";A another list", "C4"});
  struct Case {
    const char* name;
    const char* nodelist;
    std::map<std::string, std::string> diffs;
    const char* diff_name;  // the nodediff chosen
    const char* new_name;
  };
  const Case cases[] = {
      {"after a leap year",
       "NODELIST.362",
       {{"NODEDIFF.003", fits}},
       "NODEDIFF.003",
       "NODELIST.003"},
      {"after a common year",
       "NODELIST.362",
       {{"NODEDIFF.004", fits}},
       "NODEDIFF.004",
       "NODELIST.004"},
      {"the first that fits",
       "NODELIST.362",
       {{"NODEDIFF.003", other}, {"NODEDIFF.004", fits}},
       "NODEDIFF.004",
       "NODELIST.004"},
      {"an empty one does not fit",
       "NODELIST.362",
       {{"NODEDIFF.003", ""}, {"NODEDIFF.004", fits}},
       "NODEDIFF.004",
       "NODELIST.004"},
      {"in any case", "nodelist.362", {{"nodediff.003", fits}}, "nodeDIFF.003", "nodelist.003"},
      {"the day's own name first",
       "NODELIST.362",
       {{"NODEDIFF.369", other}, {"NODEDIFF.003", fits}},
       "NODEDIFF.369",
       "NODELIST.369"},
      {"none there", "NODELIST.362", {}, "NODEDIFF.369", "NODELIST.369"},
      {"day 365 is this year's",
       "NODELIST.358",
       {{"NODEDIFF.000", fits}},
       "NODEDIFF.365",
       "NODELIST.365"},
      {"a directory part",
       "NL/NODELIST.360",
       {{"NL/NODEDIFF.002", fits}},
       "NL/NODEDIFF.002",
       "NL/NODELIST.002"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    std::filesystem::create_directory("NL");
    WriteFile(c.nodelist, CrLf(kOldLines));
    for (const auto& [name, bytes] : c.diffs) WriteFile(name, bytes);
    InProcessRun zelta;
    NodeDiffNames names = ChooseNodeDiff(zelta.channels, c.nodelist);
    EXPECT_EQ(names.diff_name, c.diff_name);
    EXPECT_EQ(names.old_name, c.nodelist);
    EXPECT_EQ(names.new_name, c.new_name);
    EXPECT_EQ(zelta.fs.open_handles(), 0u);
  }
}

// The whole run names the files the lookup chose; where next year's nodediffs are there and none
// fits, the run ends with 65 for the first of them, before the "Applying" line.
TEST(ApplyNodeDiff, TheYearsEndAsTheOperatorSeesIt) {
  const std::string fits = CrLf({kOldHeader, "D1", "A1", ";A next year", "C3"});
  const std::string other = CrLf({";A another list", "C4"});
  struct Case {
    const char* name;
    std::map<std::string, std::string> diffs;
    int exit_status;
    std::vector<std::string> rows_from_6;
  };
  const Case cases[] = {
      {"one fits",
       {{"NODEDIFF.003", other}, {"NODEDIFF.004", fits}},
       0,
       {"Applying NODEDIFF.004 to NODELIST.362 to make NODELIST.004"}},
      {"none fits",
       {{"NODEDIFF.003", other}, {"NODEDIFF.004", other}},
       kNodeDiffDoesNotFit,
       {"", kDoesNotFit, "",
        "NODEDIFF.003: its first line is not the first line of NODELIST.362."}},
      {"none there",
       {},
       kFileNotFound,
       {"Applying NODEDIFF.369 to NODELIST.362 to make NODELIST.369", "",
        "A required file was not found in current directory. Ensure", "",
        "this program and the nodelist are in the same directory.", "File: NODEDIFF.369"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", CrLf({"APPLY DIFF"}));
    WriteFile("ZELTA.CTL", "");
    WriteFile("NODELIST.362", CrLf(kOldLines));
    for (const auto& [name, bytes] : c.diffs) WriteFile(name, bytes);
    InProcessRun zelta;
    ProgramEnded ended = zelta.Run("NODELIST.362");
    EXPECT_EQ(ended.exit_status, c.exit_status);
    std::vector<std::string> rows = ScreenRows(zelta.ScreenText());
    ASSERT_GE(rows.size(), 5 + c.rows_from_6.size());
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 5, rows.begin() + 5 + c.rows_from_6.size()),
              c.rows_from_6);
    if (c.exit_status == 0) {
      EXPECT_EQ(SplitCrLf(ReadFile("NODELIST.004")),
                (std::vector<std::string>{";A next year", "O2", "O3", "O4"}));
      EXPECT_TRUE(ReadFile("NODELIST.ZLT").starts_with(";A NODELIST.004 "));
    } else {
      EXPECT_EQ(DirectoryContents(dir.path()).size(), 3 + c.diffs.size());
    }
  }
}

// With last week's list under the new name, the complete file takes a temporary name first and
// then replaces it; the name a killed run left behind is passed over.
TEST_P(NodeDiffBuild, ALeftoverTemporaryFileIsNotTouched) {
  ScratchDirectory dir;
  WriteDiffFixture(kOldLines, {kOldHeader, "D3"});
  WriteFile("NODELIST.130", "last week's list\r\n");
  WriteFile(".NODELIST.130.zelta-0", "left by a killed run");
  InProcessRun zelta;
  Prepare(zelta.fs);
  ApplyTo(zelta, "NODELIST.123");
  EXPECT_EQ(ReadFile("NODELIST.130"), CrLf({"O4"}));
  EXPECT_EQ(ReadFile(".NODELIST.130.zelta-0"), "left by a killed run");
  EXPECT_EQ(DirectoryContents(dir.path()).size(), 6u);
  // The next free name is looked for, given to the file, and put over the new name.
  std::vector<std::string> naming;
  for (const RecordedCall& call : zelta.fs.calls()) {
    bool names = call.operation == "kind" || call.operation == "open" || call.operation == "link" ||
                 call.operation == "replace";
    if (names && call.path.find(".zelta-") != std::string::npos) {
      naming.push_back(call.operation + " " + call.path);
    }
  }
  const std::vector<std::string> expected = {
      "kind .NODELIST.130.zelta-0", "kind .NODELIST.130.zelta-1",
      (UnnamedFiles() ? "link" : "open") + std::string(" .NODELIST.130.zelta-1"),
      "replace .NODELIST.130.zelta-1 -> NODELIST.130"};
  EXPECT_EQ(naming, expected);
}

// A fault on any call of the run, once or for good: the new name holds either the complete
// nodelist or what it held before, and the old files never change.
TEST_P(NodeDiffBuild, AFaultOnAnyCallNeverLeavesAShortNodelist) {
  const std::string complete = CrLf({"X", ";A old list", "O3", "O4"});
  for (bool last_week : {false, true}) {
    SCOPED_TRACE(last_week ? "new name taken" : "new name free");
    auto write_fixture = [last_week] {
      WriteDiffFixture(kOldLines, {kOldHeader, "A1", "X", "C1", "D1"});
      if (last_week) WriteFile("NODELIST.130", "last week's list\r\n");
    };
    std::vector<RecordedCall> clean_calls;
    {
      ScratchDirectory dir(kSweepScratch);
      write_fixture();
      InProcessRun zelta;
      Prepare(zelta.fs);
      ASSERT_EQ(zelta.Run("NODELIST.123").exit_status, 0);
      ASSERT_EQ(ReadFile("NODELIST.130"), complete);
      clean_calls = zelta.fs.calls();
    }
    FaultSweep(clean_calls, {FaultKind::kMediaErrorOnce, FaultKind::kAccessRefused,
                             FaultKind::kMediaErrorPersistent, FaultKind::kDiskFull})
        .Run([&](const SweepStep& step) {
          write_fixture();
          std::map<std::string, std::string> before = DirectoryContents(step.directory);
          InProcessRun zelta;
          Prepare(zelta.fs);
          step.Arm(zelta.fs);
          ProgramEnded ended = zelta.Run("NODELIST.123");
          if (step.fault.kind == FaultKind::kMediaErrorOnce) {
            EXPECT_EQ(ended.exit_status, MadeAgainAfterAFault(step.call) ? 0 : kDiskMediaError);
          }
          std::map<std::string, std::string> after = DirectoryContents(step.directory);
          for (const char* unchanged : {"NODELIST.123", "NODEDIFF.130", "ZELTA.CFG"}) {
            EXPECT_EQ(after[unchanged], before[unchanged]) << unchanged;
          }
          if (after.count("NODELIST.130")) {
            std::string now = after["NODELIST.130"];
            EXPECT_TRUE(now == complete || (last_week && now == before["NODELIST.130"])) << now;
          }
          for (const auto& [name, bytes] : after) {
            // Only a disk that fails for good can keep the temporary file from being removed.
            if (name.starts_with(".NODELIST.130.zelta-")) {
              EXPECT_EQ(step.fault.kind, FaultKind::kMediaErrorPersistent) << name;
            }
          }
        });
  }
}

// A file system that asks for the run's termination at one write, as a signal would.
class TerminatingFileSystem : public FaultFileSystem {
 public:
  explicit TerminatingFileSystem(size_t at_write) : at_write_(at_write) {}
  size_t Write(int handle, const char* data, size_t size) override {
    if (writes_++ == at_write_) SetPendingSignal(SIGTERM);
    return FaultFileSystem::Write(handle, data, size);
  }

 private:
  size_t at_write_;
  size_t writes_ = 0;
};

TEST_P(NodeDiffBuild, ATerminationDuringTheBuildRemovesTheTemporaryFile) {
  // The new list reaches its file in one write, at the commit; the small list's comes after it.
  for (size_t at_write : {0}) {
    SCOPED_TRACE(at_write);
    ScratchDirectory dir;
    WriteDiffFixture(kOldLines, {kOldHeader, "A1", "X", "C4"});
    std::map<std::string, std::string> before = DirectoryContents(dir.path());
    RunParts<TerminatingFileSystem> zelta(at_write);
    Prepare(zelta.fs);
    ProgramEnded ended = zelta.Run("NODELIST.123");
    ClearPendingSignal();
    EXPECT_EQ(ended.signal_number, SIGTERM);
    EXPECT_EQ(DirectoryContents(dir.path()), before);
  }
}

// The real weekly chains: each nodediff applied to the list before it gives the list after it.
struct Chain {
  const char* folder;
  const char* first_list;
  int first_day;
  std::vector<std::pair<const char*, const char*>> steps;  // nodediff, the list it makes
};

const Chain kChains[] = {
    {"fidonet_362-003", "nodelist.362", 362, {{"nodediff.003", "nodelist.003"}}},
    {"tqwnet_234-290", "tqwnet.234", 234, {{"tqwnet.d90", "tqwnet.290"}}},
    {"tqwnet_325-002",
     "tqwnet.325",
     325,
     {{"tqwnet.d32", "tqwnet.332"},
      {"tqwnet.d39", "tqwnet.339"},
      {"tqwnet.d46", "tqwnet.346"},
      {"tqwnet.d53", "tqwnet.353"},
      {"tqwnet.d60", "tqwnet.360"},
      {"tqwnet.d02", "tqwnet.002"}}},
};

std::string DayName(const char* base, int day) {
  char name[32];
  std::snprintf(name, sizeof name, "%s.%03d", base, day);
  return name;
}

// The stored lists end in an end mark, which a written nodelist does not carry; some were stored
// with LF line ends, which are then compared line by line.
void ExpectSameList(const std::string& written, std::string stored) {
  while (!stored.empty() && stored.back() == '\x1A') stored.pop_back();
  if (stored.find("\r\n") != std::string::npos) {
    EXPECT_TRUE(written == stored) << "not byte for byte";
    return;
  }
  std::vector<std::string> stored_lines;
  std::istringstream in(stored);
  for (std::string line; std::getline(in, line);) stored_lines.push_back(line);
  EXPECT_TRUE(SplitCrLf(written) == stored_lines) << "not line for line";
}

TEST(ApplyNodeDiff, RealChainsReproduceTheNextNodelist) {
  const std::filesystem::path chains = std::filesystem::path(ZELTA_SHARED_DATA) / "chains";
  NEEDS_REAL_LISTS(chains);
  for (const Chain& chain : kChains) {
    const std::filesystem::path folder = chains / chain.folder;
    if (!std::filesystem::exists(folder)) continue;
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", CrLf({"APPLY DIFF"}));
    int day = chain.first_day;
    WriteFile(DayName("NODELIST", day), ReadFile((folder / chain.first_list).string()));
    for (const auto& [diff, next] : chain.steps) {
      SCOPED_TRACE(std::string(chain.folder) + ": " + diff);
      // Day numbers do not wrap, so the files take the names that follow from the first one.
      WriteFile(DayName("NODEDIFF", day + 7), ReadFile((folder / diff).string()));
      InProcessRun zelta;
      ASSERT_EQ(ApplyTo(zelta, DayName("NODELIST", day)), DayName("NODELIST", day + 7));
      day += 7;
      ExpectSameList(ReadFile(DayName("NODELIST", day)), ReadFile((folder / next).string()));
    }
  }
}

// The real chains that cross the year's end, run under their own names: the day after day 365
// follows from the nodediff that is there.
TEST(ApplyNodeDiff, RealChainsRunUnderTheirOwnNamesAcrossTheYearsEnd) {
  const std::filesystem::path chains = std::filesystem::path(ZELTA_SHARED_DATA) / "chains";
  NEEDS_REAL_LISTS(chains);
  struct YearEnd {
    const char* folder;
    // The files as they are stored and under the names zelta forms for them.
    std::pair<const char*, const char*> old_list;
    std::pair<const char*, const char*> diff;
    const char* next;
    const char* new_name;
  };
  const YearEnd year_ends[] = {
      // 1996 was a leap year: 362 + 7 - 366 gives day 3.
      {"fidonet_362-003",
       {"nodelist.362", "nodelist.362"},
       {"nodediff.003", "nodediff.003"},
       "nodelist.003",
       "nodelist.003"},
      // 2025 was not: day 1 is looked for first, then day 2.
      {"tqwnet_325-002",
       {"tqwnet.360", "NODELIST.360"},
       {"tqwnet.d02", "NODEDIFF.002"},
       "tqwnet.002",
       "NODELIST.002"},
  };
  for (const YearEnd& year_end : year_ends) {
    SCOPED_TRACE(year_end.folder);
    const std::filesystem::path folder = chains / year_end.folder;
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", CrLf({"APPLY DIFF"}));
    WriteFile(year_end.old_list.second, ReadFile((folder / year_end.old_list.first).string()));
    WriteFile(year_end.diff.second, ReadFile((folder / year_end.diff.first).string()));
    InProcessRun zelta;
    EXPECT_EQ(ApplyTo(zelta, year_end.old_list.second), year_end.new_name);
    ExpectSameList(ReadFile(UpperCase(year_end.new_name)),
                   ReadFile((folder / year_end.next).string()));
  }
}

}  // namespace
}  // namespace zelta::testing
