// A FIFO or a device where the run or a check expects a file: the nodediff, its archive and every
// file a check reads are refused at once, so that no run waits for ever holding the directory.
// Every run here is killed after a few seconds, so a run that waits fails its test. The nodelist
// and the settings files keep their classic behaviour (the signal tests hold a run in a FIFO's
// open).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "helpers/binary_run.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

// Long enough for any of these runs, short enough to see one that waits.
RunOptions Within() {
  RunOptions options;
  options.seconds = 10;
  return options;
}

const std::string kRefused =
    "\nAn untrapped error has been encountered. Please report the\n"
    "circumstances so that it may be fixed. Err#= 75\n";

enum class Planted { kFifo, kLinkToDevice, kDirectory };

void Plant(Planted kind, const std::string& name) {
  switch (kind) {
    case Planted::kFifo:
      ASSERT_EQ(mkfifo(name.c_str(), 0644), 0);
      break;
    case Planted::kLinkToDevice:
      ASSERT_EQ(symlink("/dev/zero", name.c_str()), 0);
      break;
    case Planted::kDirectory:
      std::filesystem::create_directory(name);
      break;
  }
}

TEST(IrregularFilesEndToEnd, ANodediffThatIsNoRegularFileIsRefusedAtOnce) {
  struct Case {
    const char* name;
    Planted kind;
    const char* nodelist;
    const char* planted;
  };
  const Case cases[] = {
      {"the day's nodediff a FIFO", Planted::kFifo, "NODELIST.123", "NODEDIFF.130"},
      {"next year's nodediff a FIFO", Planted::kFifo, "NODELIST.362", "NODEDIFF.003"},
      {"the day's archive a FIFO", Planted::kFifo, "NODELIST.123", "NODEDIFF.Z30"},
      {"next year's archive a FIFO", Planted::kFifo, "NODELIST.362", "NODEDIFF.A03"},
      {"the nodediff a device", Planted::kLinkToDevice, "NODELIST.123", "NODEDIFF.130"},
      {"the archive a device", Planted::kLinkToDevice, "NODELIST.123", "NODEDIFF.Z30"},
      {"the nodediff a directory", Planted::kDirectory, "NODELIST.123", "NODEDIFF.130"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", CrLf({"APPLY DIFF"}));
    WriteFile("ZELTA.CTL", "");
    WriteFile(c.nodelist, CrLf({";A list", ";S entry"}));
    Plant(c.kind, c.planted);
    std::map<std::string, std::string> before = DirectoryContents(dir.path());
    BinaryResult result = RunZeltaWith(Within(), dir.path(), {c.nodelist});
    ASSERT_FALSE(result.timed_out) << "the run waited on " << c.planted;
    EXPECT_EQ(result.exit_status, 75);
    EXPECT_TRUE(result.output.ends_with(kRefused + "File: " + c.planted + "\n")) << result.output;
    EXPECT_EQ(DirectoryContents(dir.path()), before);
  }
}

// A FIFO under the small list's name, with nobody reading it: the look at whether the small list
// can be replaced does not wait for a reader, so neither mode holds the directory for ever, and
// the FIFO is left as it was.
TEST(IrregularFilesEndToEnd, ASmallListNameThatIsAFifoEndsTheRunAtOnce) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"NODELIST.123"},
        {"--update", "NODELIST", "--max-age", "100000"}}) {
    SCOPED_TRACE(arguments.front());
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", CrLf({"KEEPHOST"}));
    WriteFile("ZELTA.CTL", "");
    WriteFile("NODELIST.123", CrLf({";A list", ";S entry"}));
    Plant(Planted::kFifo, "NODELIST.ZLT");
    BinaryResult result = RunZeltaWith(Within(), dir.path(), arguments);
    ASSERT_FALSE(result.timed_out) << "the run waited on the FIFO";
    EXPECT_EQ(result.exit_status, 57) << result.output;
    EXPECT_NE(result.output.find("Reason: No such device or address"), std::string::npos);
    EXPECT_FALSE(std::filesystem::is_regular_file("NODELIST.ZLT"));
  }
}

TEST(IrregularFilesEndToEnd, ACheckRefusesWhatIsNoRegularFileInOneLine) {
  ScratchDirectory dir;
  const std::string list = CrLf({";A Test list : 44647", "Zone,1,Z", ",2,Node"});
  WriteFile("NODELIST.123", list);
  Plant(Planted::kFifo, "FIFO");
  Plant(Planted::kLinkToDevice, "ZERO");
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
  };
  const std::string ok = "NODELIST.123: CRC 44647 stated, 44647 computed: ok\n";
  const Case cases[] = {
      {{"--check", "FIFO"}, "FIFO: not a regular file (error 75)\n"},
      {{"--check", "/dev/zero"}, "/dev/zero: not a regular file (error 75)\n"},
      {{"--check", "ZERO"}, "ZERO: not a regular file (error 75)\n"},
      // Where the list's nodediff would stand; the files after it are still checked.
      {{"--check", "NODELIST.123", "FIFO", "NODELIST.123"},
       ok + "FIFO: not a regular file (error 75)\n" + ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    BinaryResult result = RunZeltaWith(Within(), dir.path(), c.arguments);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 75);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.errors, "");
  }
}

}  // namespace
}  // namespace zelta::testing
