// Nodediffs sent as archives: found where no plain file has the nodediff's name, read by their
// content, named by the "Applying" line, and unpacked into a file that no run leaves behind.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/text.h"
#include "helpers/archives.h"
#include "helpers/fault_sweep.h"
#include "helpers/in_process_run.h"
#include "helpers/memory_file_system.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

const std::vector<std::string> kOldLines = {";A old list", "O2", "O3", "O4"};
const std::string kDiff = CrLf({";A old list", "D1", "A1", ";A new list", "C3"});
const std::string kNewList = CrLf({";A new list", "O2", "O3", "O4"});
const char kApplying[] = "Applying NODEDIFF.Z30 to NODELIST.123 to make NODELIST.130";

void WriteRunFiles() {
  WriteFile("ZELTA.CFG", CrLf({"APPLY DIFF"}));
  WriteFile("ZELTA.CTL", "");
  WriteFile("NODELIST.123", CrLf(kOldLines));
}

// Nothing but the run's own results: no hidden file of an unpacked nodediff.
void ExpectNoUnpackedFile(const std::string& directory) {
  for (const auto& [name, bytes] : DirectoryContents(directory)) {
    EXPECT_EQ(UpperCase(name).find(".ZELTA-"), std::string::npos) << "left behind: " << name;
  }
}

TEST(ArchivedNodeDiff, TheMemberIsAppliedAndTheArchiveNamed) {
  struct Case {
    const char* name;
    const char* archive;
    const char* format;
    ArchiveMembers members;
    const char* applying;
  };
  const Case cases[] = {
      {"ZIP, its one member under any name",
       "NODEDIFF.Z30",
       "zip",
       {{"weekly.txt", kDiff}},
       kApplying},
      {"the member named like the nodediff, in any case",
       "nodediff.z30",
       "zip",
       {{"README", "not this"}, {"nodediff.130", kDiff}, {"FILES.BBS", "nor this"}},
       kApplying},
      {"a member in a folder",
       "NODEDIFF.Z30",
       "zip",
       {{"NOTES", "x"}, {"week/NODEDIFF.130", kDiff}},
       kApplying},
      // The letter names the archiver; the content decides how it is read.
      {"a tar archive under the LHA letter",
       "NODEDIFF.L30",
       "ustar",
       {{"NODEDIFF.130", kDiff}},
       "Applying NODEDIFF.L30 to NODELIST.123 to make NODELIST.130"},
      {"7-Zip under the ARJ letter",
       "NODEDIFF.J30",
       "7zip",
       {{"NODEDIFF.130", kDiff}},
       "Applying NODEDIFF.J30 to NODELIST.123 to make NODELIST.130"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteRunFiles();
    WriteArchive(c.archive, c.format, c.members);
    std::string archive = ReadFile(c.archive);
    InProcessRun zelta;
    ProgramEnded ended = zelta.Run("NODELIST.123");
    EXPECT_EQ(ended.exit_status, 0) << zelta.ScreenText();
    EXPECT_EQ(ScreenRow(zelta.ScreenText(), 6), c.applying);
    EXPECT_EQ(ReadFile("NODELIST.130"), kNewList);
    EXPECT_EQ(ReadFile(c.archive), archive);
    ExpectNoUnpackedFile(dir.path());
    EXPECT_EQ(zelta.fs.open_handles(), 0u);
  }
}

// A plain file is taken before any archive, and ZIP's letter before the others.
TEST(ArchivedNodeDiff, WhichFileIsTaken) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> plain;
    std::vector<std::string> archives;  // each holding the fitting nodediff
    const char* nodelist;
    const char* applying;
  };
  const Case cases[] = {
      {"the plain nodediff first",
       {{"NODEDIFF.130", kDiff}},
       {"NODEDIFF.Z30"},
       "NODELIST.123",
       "Applying NODEDIFF.130 to NODELIST.123 to make NODELIST.130"},
      {"ZIP first",
       {},
       {"NODEDIFF.R30", "NODEDIFF.Z30", "NODEDIFF.A30"},
       "NODELIST.123",
       kApplying},
      {"then ARC",
       {},
       {"NODEDIFF.R30", "NODEDIFF.A30"},
       "NODELIST.123",
       "Applying NODEDIFF.A30 to NODELIST.123 to make NODELIST.130"},
      // Past the year's end: the plain names of both years first, then the archives.
      {"next year's plain nodediff before this year's archive",
       {{"NODEDIFF.003", kDiff}},
       {"NODEDIFF.Z69"},
       "NODELIST.362",
       "Applying NODEDIFF.003 to NODELIST.362 to make NODELIST.003"},
      {"next year's archive",
       {},
       {"NODEDIFF.Z03"},
       "NODELIST.362",
       "Applying NODEDIFF.Z03 to NODELIST.362 to make NODELIST.003"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteRunFiles();
    WriteFile(c.nodelist, CrLf(kOldLines));
    for (const auto& [name, bytes] : c.plain) WriteFile(name, bytes);
    for (const std::string& archive : c.archives) {
      WriteArchive(archive, "zip", {{"NODEDIFF", kDiff}});
    }
    InProcessRun zelta;
    ProgramEnded ended = zelta.Run(c.nodelist);
    EXPECT_EQ(ended.exit_status, 0) << zelta.ScreenText();
    EXPECT_EQ(ScreenRow(zelta.ScreenText(), 6), c.applying);
    ExpectNoUnpackedFile(dir.path());
  }
}

// An archive that cannot be read, or holds no member for the day, ends the run with 66 and a line
// that names it; a member that does not fit ends it with 65, named after the archive.
TEST(ArchivedNodeDiff, AnArchiveThatGivesNoNodediffEndsTheRun) {
  struct Case {
    const char* name;
    std::string bytes;  // the archive's; empty: made from `members`
    ArchiveMembers members;
    int exit_status;
    std::vector<std::string> last_rows;
  };
  const std::string unreadable = "The nodediff's archive cannot be read; nothing was changed.";
  const Case cases[] = {
      {"no member of the nodediff's name",
       "",
       {{"README", "x"}, {"NODEDIFF.129", kDiff}},
       kArchiveUnreadable,
       {"", unreadable, "", "NODEDIFF.Z30: no member NODEDIFF.130 among its 2 members."}},
      {"no member at all",
       "",
       {},
       kArchiveUnreadable,
       {"", unreadable, "", "NODEDIFF.Z30: no member NODEDIFF.130 among its 0 members."}},
      {"a member that does not fit",
       "",
       {{"NODEDIFF.130", CrLf({";A older list", "C4"})}},
       kNodeDiffDoesNotFit,
       {"", "The nodediff does not fit the nodelist; nothing was changed.", "",
        "NODEDIFF.Z30: its first line is not the first line of NODELIST.123."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteRunFiles();
    WriteArchive("NODEDIFF.Z30", "zip", c.members);
    std::map<std::string, std::string> before = DirectoryContents(dir.path());
    InProcessRun zelta;
    ProgramEnded ended = zelta.Run("NODELIST.123");
    EXPECT_EQ(ended.exit_status, c.exit_status);
    std::vector<std::string> rows = ScreenRows(zelta.ScreenText());
    ASSERT_GE(rows.size(), c.last_rows.size());
    EXPECT_EQ(std::vector<std::string>(rows.end() - c.last_rows.size(), rows.end()), c.last_rows);
    EXPECT_EQ(DirectoryContents(dir.path()), before);
  }
}

TEST(ArchivedNodeDiff, BytesNoArchiveReaderKnowsEndTheRunWith66) {
  std::string zip;
  {
    ScratchDirectory dir;
    WriteArchive("A.ZIP", "zip", {{"NODEDIFF.130", kDiff}});
    zip = ReadFile("A.ZIP");
  }
  for (const std::string& bytes : {kDiff, zip.substr(0, zip.size() / 2)}) {
    ScratchDirectory dir;
    WriteRunFiles();
    WriteFile("NODEDIFF.Z30", bytes);
    std::map<std::string, std::string> before = DirectoryContents(dir.path());
    InProcessRun zelta;
    ProgramEnded ended = zelta.Run("NODELIST.123");
    EXPECT_EQ(ended.exit_status, kArchiveUnreadable);
    std::string last = ScreenRows(zelta.ScreenText()).back();
    EXPECT_TRUE(last.starts_with("NODEDIFF.Z30: the archive cannot be read (")) << last;
    EXPECT_EQ(DirectoryContents(dir.path()), before);
  }
}

// A member larger than any nodediff of the old list (16 times its size and a megabyte) is not
// unpacked past that: the run ends with 66 and nothing changed. A member up to it is applied, and
// one whose first line does not fit is stopped at that line, whatever its size.
TEST(ArchivedNodeDiff, TheMemberIsBoundByTheOldListsSize) {
  const int64_t largest = 16 * static_cast<int64_t>(CrLf(kOldLines).size()) + (1 << 20);
  // The first line, then one long line of ignored commands up to `size` bytes.
  auto member = [](const std::string& first_line, int64_t size) {
    std::string bytes = first_line + "\r\n";
    return bytes + std::string(static_cast<size_t>(size) - bytes.size(), 'x');
  };
  struct Case {
    const char* name;
    const char* nodelist;
    const char* archive;
    std::string member;
    int exit_status;
    std::string last_row;
  };
  const Case cases[] = {
      {"up to the bound", "NODELIST.123", "NODEDIFF.Z30", member(";A old list", largest), 0, ""},
      {"a byte past it", "NODELIST.123", "NODEDIFF.Z30", member(";A old list", largest + 1),
       kArchiveUnreadable, "NODEDIFF.Z30: its member is larger than any nodediff of this list."},
      {"next year's, past it", "NODELIST.362", "NODEDIFF.Z03", member(";A old list", largest + 1),
       kArchiveUnreadable, "NODEDIFF.Z03: its member is larger than any nodediff of this list."},
      {"a first line that does not fit, past it", "NODELIST.123", "NODEDIFF.Z30",
       member(";A older list", 4 * largest), kNodeDiffDoesNotFit,
       "NODEDIFF.Z30: its first line is not the first line of NODELIST.123."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteRunFiles();
    WriteFile(c.nodelist, CrLf(kOldLines));
    WriteArchive(c.archive, "zip", {{"NODEDIFF", c.member}});
    std::map<std::string, std::string> before = DirectoryContents(dir.path());
    InProcessRun zelta;
    ProgramEnded ended = zelta.Run(c.nodelist);
    EXPECT_EQ(ended.exit_status, c.exit_status) << zelta.ScreenText();
    ExpectNoUnpackedFile(dir.path());
    EXPECT_EQ(zelta.fs.open_handles(), 0u);
    if (c.exit_status == 0) {
      EXPECT_EQ(ReadFile("NODELIST.130"), CrLf(kOldLines));
      continue;
    }
    EXPECT_EQ(ScreenRows(zelta.ScreenText()).back(), c.last_row);
    EXPECT_EQ(DirectoryContents(dir.path()), before);
  }
}

// The archive is read once and its member written out once, whether the day's archive is taken
// by its name or next year's by its first line.
TEST(ArchivedNodeDiff, TheMemberIsUnpackedOnce) {
  for (const char* nodelist : {"NODELIST.123", "NODELIST.362"}) {
    SCOPED_TRACE(nodelist);
    ScratchDirectory dir;
    WriteRunFiles();
    WriteFile(nodelist, CrLf(kOldLines));
    const std::string archive =
        std::string(nodelist) == "NODELIST.123" ? "NODEDIFF.Z30" : "NODEDIFF.Z03";
    WriteArchive(archive, "zip", {{"NODEDIFF", kDiff}});
    InProcessRun zelta;
    ASSERT_EQ(zelta.Run(nodelist).exit_status, 0) << zelta.ScreenText();
    int archive_opens = 0;
    int unpacked_writes = 0;
    for (const RecordedCall& call : zelta.fs.calls()) {
      if (call.operation == "open" && call.path.ends_with(archive)) ++archive_opens;
      bool hidden = UpperCase(call.path).find(".ZELTA-") != std::string::npos;
      if (call.operation == "write" && hidden) ++unpacked_writes;
    }
    EXPECT_EQ(archive_opens, 1);
    // The member is one block of the archive library's.
    EXPECT_EQ(unpacked_writes, 1);
  }
}

// On the file system in memory, as the fuzz targets run it: the unpacked file is read after its
// name is gone, and nothing of it stays.
TEST(ArchivedNodeDiff, AnArchivedNodediffInMemory) {
  const int64_t largest = 16 * static_cast<int64_t>(CrLf(kOldLines).size()) + (1 << 20);
  struct Case {
    const char* name;
    std::string member;
    int exit_status;
  };
  const Case cases[] = {
      {"a member that fits", kDiff, 0},
      {"one past the bound", kDiff + std::string(static_cast<size_t>(largest), 'x'),
       kArchiveUnreadable},
      {"one that does not fit", CrLf({";A older list", "C4"}), kNodeDiffDoesNotFit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunParts<MemoryFileSystem> zelta;
    zelta.fs.files = {{"ZELTA.CFG", CrLf({"APPLY DIFF"})},
                      {"ZELTA.CTL", ""},
                      {"NODELIST.123", CrLf(kOldLines)},
                      {"NODEDIFF.Z30", ArchiveBytes("zip", {{"NODEDIFF.130", c.member}})}};
    std::map<std::string, std::string> before = zelta.fs.files;
    EXPECT_EQ(zelta.Run("NODELIST.123").exit_status, c.exit_status);
    EXPECT_EQ(zelta.fs.open_handles(), 0u);
    std::map<std::string, std::string> after = zelta.fs.files;
    if (c.exit_status == 0) {
      EXPECT_EQ(after["NODELIST.130"], kNewList);
      after.erase("NODELIST.130");
      after.erase("NODELIST.ZLT");
    }
    EXPECT_EQ(after, before);
  }
}

// Killed while it unpacks, a run leaves the unpacked file under its hidden name; the next run
// removes it, as it removes a staged file's.
TEST(ArchivedNodeDiff, AnUnpackedFileAKilledRunLeftIsRemovedByTheNext) {
  std::string unpacked;
  {
    ScratchDirectory dir;
    WriteRunFiles();
    WriteArchive("NODEDIFF.Z30", "zip", {{"NODEDIFF.130", kDiff}});
    InProcessRun zelta;
    ASSERT_EQ(zelta.Run("NODELIST.123").exit_status, 0);
    for (const RecordedCall& call : zelta.fs.calls()) {
      if (call.operation == "open" && UpperCase(call.path).find(".ZELTA-") != std::string::npos) {
        unpacked = call.path;
      }
    }
  }
  ASSERT_FALSE(unpacked.empty());
  ScratchDirectory dir;
  WriteRunFiles();
  WriteArchive("NODEDIFF.Z30", "zip", {{"NODEDIFF.130", kDiff}});
  WriteFile(unpacked, "left by a killed run");
  InProcessRun zelta;
  EXPECT_EQ(zelta.Run("NODELIST.123").exit_status, 0);
  EXPECT_FALSE(FileExists(unpacked)) << unpacked;
  ExpectNoUnpackedFile(dir.path());
}

// A fault on any call of the run, once: the old files stay, and no unpacked file is left.
TEST(ArchivedNodeDiff, AFaultOnAnyCallLeavesNoUnpackedFile) {
  std::vector<RecordedCall> clean_calls;
  {
    ScratchDirectory dir(kSweepScratch);
    WriteRunFiles();
    WriteArchive("NODEDIFF.Z30", "zip", {{"NODEDIFF.130", kDiff}});
    InProcessRun zelta;
    ASSERT_EQ(zelta.Run("NODELIST.123").exit_status, 0);
    clean_calls = zelta.fs.calls();
  }
  FaultSweep(clean_calls,
             {FaultKind::kAccessRefused, FaultKind::kMediaErrorPersistent, FaultKind::kDiskFull})
      .Run([](const SweepStep& step) {
        WriteRunFiles();
        WriteArchive("NODEDIFF.Z30", "zip", {{"NODEDIFF.130", kDiff}});
        std::map<std::string, std::string> before = DirectoryContents(step.directory);
        InProcessRun zelta;
        step.Arm(zelta.fs);
        zelta.Run("NODELIST.123");
        std::map<std::string, std::string> after = DirectoryContents(step.directory);
        for (const auto& [name, bytes] : before) EXPECT_EQ(after[name], bytes) << name;
        // Only a disk that fails for good can keep the unpacked file from being removed.
        if (step.fault.kind != FaultKind::kMediaErrorPersistent) {
          ExpectNoUnpackedFile(step.directory);
        }
        EXPECT_EQ(zelta.fs.open_handles(), 0u);
        // A fault after the build leaves the complete new list; none leaves a part of it.
        if (FileExists("NODELIST.130")) {
          EXPECT_EQ(ReadFile("NODELIST.130"), kNewList);
        }
      });
}

}  // namespace
}  // namespace zelta::testing
