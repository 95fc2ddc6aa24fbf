// Include files: what the include scan appends to the nodelist, in which order, and what it
// refuses.
#include "nodelist/include_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "helpers/fault_sweep.h"
#include "helpers/in_process_run.h"
#include "helpers/scratch.h"
#include "host/signals.h"

namespace zelta::testing {
namespace {

const std::string kNodelist = CrLf({";A list", "L2"});
// More than a text holds, and more than the blocks that copy it.
const std::string kLongTail(70000, 'J');

// The bytes a reader of the list sees: those before its first end mark.
std::string Readable(const std::string& bytes) { return bytes.substr(0, bytes.find(kEndMark)); }

// A reader of `now` reads the lines of `then`: the same bytes, or those with the last line feed
// standing as the end mark of an include left unfinished.
bool ReadsAs(const std::string& now, const std::string& then) {
  std::string seen = Readable(now);
  return seen == Readable(then) || (seen.ends_with('\r') && seen + "\n" == Readable(then));
}

struct IncludeCase {
  const char* name;
  std::vector<std::string> config;
  std::string nodelist;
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
    WriteFile("NODELIST.123", c.nodelist);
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
  });
}

// The nodelist as distributed ends with an end mark, and a channel never reads past its first one:
// the included lines take the place of everything from there on, and one end mark follows them.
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
      // The first end mark ends what is read, whatever follows it; all from there on is replaced.
      {"a line end after the end mark",
       {"INCLUDE", "A.LST"},
       kNodelist + "\x1A\r\n",
       kNodelist + CrLf({"A1", "A2"}) + "\x1A",
       {"Adding A.LST to NODELIST.123"}},
      {"lines after the end mark",
       {"INCLUDE", "A.LST", "INCLUDE", "B.LST"},
       kNodelist + "\x1A" + CrLf({"never read"}) + "\x1A\x1A",
       kNodelist + CrLf({"A1", "A2", "B1"}) + "\x1A",
       {"Adding A.LST to NODELIST.123", "Adding B.LST to NODELIST.123"}},
      // What an earlier tool's includes leave there can be any size.
      {"more behind the end mark than a text holds",
       {"INCLUDE", "A.LST"},
       kNodelist + "\x1A" + kLongTail,
       kNodelist + CrLf({"A1", "A2"}) + "\x1A",
       {"Adding A.LST to NODELIST.123"}},
  });
}

// A list whose last line has no line end (as one that a killed run left torn) gets one first, so
// the first included line is not glued onto its last.
TEST(IncludeScan, IncludedLinesStartOnALineOfTheirOwn) {
  const std::string head = CrLf({";A list"}) + "L2";
  const std::vector<std::string> adding_a = {"Adding A.LST to NODELIST.123"};
  RunScanCases({
      {"no line end", {"INCLUDE", "A.LST"}, head, head + CrLf({"", "A1", "A2"}), adding_a},
      {"no line end before the end mark",
       {"INCLUDE", "A.LST"},
       head + "\x1A\r\n",
       head + CrLf({"", "A1", "A2"}) + "\x1A",
       adding_a},
      {"a line feed alone ends the line, as in a Linux text file",
       {"INCLUDE", "A.LST"},
       head + "\n",
       head + "\n" + CrLf({"A1", "A2"}),
       adding_a},
      {"a carriage return ends the line",
       {"INCLUDE", "A.LST"},
       head + "\r",
       head + "\r" + CrLf({"A1", "A2"}),
       adding_a},
      {"line feeds after the line end",
       {"INCLUDE", "A.LST"},
       head + "\r\n\n",
       head + "\r\n\n" + CrLf({"A1", "A2"}),
       adding_a},
      {"only the first include adds one",
       {"INCLUDE", "A.LST", "INCLUDE", "A.LST"},
       head,
       head + CrLf({"", "A1", "A2", "A1", "A2"}),
       {adding_a[0], adding_a[0]}},
      {"an empty include file adds none",
       {"INCLUDE", "EMPTY.LST"},
       head,
       head,
       {"Adding EMPTY.LST to NODELIST.123"}},
  });
}

// Whatever stood at the list's end, the pass reads the list's own lines and then the included ones.
TEST(IncludeScan, ThePassReadsTheIncludedLines) {
  const std::string no_line_end = CrLf({";A list"}) + "L2";
  for (const std::string& nodelist :
       {kNodelist, kNodelist + "\x1A", kNodelist + "\x1A\r\n", kNodelist + "\x1A" + CrLf({"X"}),
        no_line_end, no_line_end + "\x1A\x1A"}) {
    SCOPED_TRACE(::testing::PrintToString(nodelist));
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", CrLf({"INCLUDE", "A.LST"}));
    WriteFile("NODELIST.123", nodelist);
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
}

// The nodelist on a disk that may save a file's new size before its data (ext4 with
// data=writeback, ext2, vfat): a power loss can then leave zero bytes wherever the file grew since
// its last sync. The file system keeps what the nodelist's last sync brought to the disk and
// checks every write on it: only a lone end mark may land where no end mark on the disk stands
// before it, and a write in place comes only when nothing written is still off the disk.
class PowerLossWatch : public FaultFileSystem {
 public:
  explicit PowerLossWatch(std::string path) : path_(std::move(path)) {
    if (FileExists(path_)) on_disk_ = ReadFile(path_);
  }

  int Open(const std::string& path, OpenFor how) override {
    int handle = FaultFileSystem::Open(path, how);
    if (path == path_) {
      nodelist_handles_.insert(handle);
    } else {
      nodelist_handles_.erase(handle);
    }
    return handle;
  }
  size_t Write(int handle, const char* data, size_t size) override {
    if (OnNodelist(handle)) CheckAppended(std::string_view(data, size));
    return FaultFileSystem::Write(handle, data, size);
  }
  void WriteAt(int handle, int64_t offset, const char* data, size_t size) override {
    if (OnNodelist(handle) && ReadFile(path_) != on_disk_) {
      faults.push_back("written in place at " + std::to_string(offset) + " before all is synced");
    }
    FaultFileSystem::WriteAt(handle, offset, data, size);
  }
  void Truncate(int handle, int64_t length) override {
    FaultFileSystem::Truncate(handle, length);
    if (OnNodelist(handle) && on_disk_.size() > static_cast<size_t>(length)) {
      on_disk_.resize(static_cast<size_t>(length));
    }
  }
  void Sync(int handle) override {
    FaultFileSystem::Sync(handle);
    if (OnNodelist(handle)) on_disk_ = ReadFile(path_);
  }

  std::vector<std::string> faults;

 private:
  bool OnNodelist(int handle) const { return nodelist_handles_.count(handle) != 0; }

  void CheckAppended(std::string_view bytes) {
    size_t at = ReadFile(path_).size();
    bool behind_a_mark_on_disk = on_disk_.find(kEndMark) < at;
    if (bytes != std::string_view(&kEndMark, 1) && !behind_a_mark_on_disk) {
      faults.push_back(::testing::PrintToString(std::string(bytes)) + " appended at " +
                       std::to_string(at) + " behind no end mark on the disk");
    }
  }

  std::string path_;
  std::string on_disk_;  // what a power loss leaves of the data, at the least
  std::set<int> nodelist_handles_;
};

TEST(IncludeScan, NothingIncludedIsWrittenBehindAnEndMarkThatIsNotOnTheDisk) {
  const std::string no_line_end = CrLf({";A list"}) + "L2";
  const std::optional<std::string> nodelists[] = {
      kNodelist, no_line_end, kNodelist + "\x1A", kNodelist + "\x1A" + kLongTail, "",
  };
  for (const std::optional<std::string>& nodelist : nodelists) {
    SCOPED_TRACE(!nodelist ? "no nodelist" : ::testing::PrintToString(nodelist->substr(0, 30)));
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", CrLf({"INCLUDE", "A.LST", "INCLUDE", "A.LST"}));
    WriteFile("A.LST", CrLf({"A1", "A2"}));
    if (nodelist) WriteFile("NODELIST.123", *nodelist);
    RunParts<PowerLossWatch> zelta("NODELIST.123");
    zelta.run.nodelist_name = "NODELIST.123";
    RunIncludeScan(zelta.run);
    EXPECT_EQ(zelta.fs.faults, std::vector<std::string>{});
    EXPECT_EQ(Readable(ReadFile("NODELIST.123")), Readable(nodelist.value_or("")) +
                                                      (nodelist == no_line_end ? "\r\n" : "") +
                                                      CrLf({"A1", "A2", "A1", "A2"}));
  }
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
    const char* nodelist = "NODELIST.123";  // the list the run is on
  };
  const Case cases[] = {
      // A mistyped day number: the include must not make a list of the points alone, nor a small
      // list from it.
      {"a missing nodelist",
       {"INCLUDE", "A.LST"},
       kFileNotFound,
       kNodelist + "\x1A",
       {"Adding A.LST to NODELIST.124", "",
        "A required file was not found in current directory. Ensure", "",
        "this program and the nodelist are in the same directory.", "File: NODELIST.124"},
       "NODELIST.124"},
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
    ProgramEnded ended = zelta.Run(c.nodelist);
    EXPECT_EQ(ended.exit_status, c.code);
    EXPECT_EQ(ReadFile("NODELIST.123"), c.nodelist_after);
    std::vector<std::string> rows = ScreenRows(zelta.ScreenText());
    ASSERT_GE(rows.size(), c.last_rows.size());
    EXPECT_EQ(std::vector<std::string>(rows.end() - c.last_rows.size(), rows.end()), c.last_rows);
    // Nothing is made: no list, no small list.
    std::vector<std::string> names;
    for (const auto& [name, bytes] : DirectoryContents(dir.path())) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"A.LST", "NODELIST.123", "ZELTA.CFG"}));
  }
}

// Every call of an include, failed in each way the run can be stopped there. The nodelist is then
// whole: as it was before the include that was stopped, with the includes before it.
class IncludeUndo : public ::testing::Test {
 protected:
  struct StopCase {
    Fault fault;
    int exit_status;    // of a run the fault ends by the trap
    bool always_stops;  // no call of an include can let it pass
  };

  struct FaultFreeRun {
    std::optional<std::string> nodelist;  // none when there is no file
    std::vector<RecordedCall> calls;
  };

  struct FaultedRun {
    ProgramEnded ended;
    std::optional<std::string> nodelist;
  };

  // The run with the first `includes` of the include files.
  FaultFreeRun RunWithout(const std::optional<std::string>& nodelist, size_t includes) {
    ScratchDirectory dir(kSweepScratch);
    WriteFixture(nodelist, includes);
    InProcessRun zelta;
    if (!unnamed_files) zelta.fs.DisableUnnamedFiles();
    ProgramEnded ended = zelta.Run("NODELIST.123");
    EXPECT_EQ(ended.exit_status, 0);
    ExpectNothingHiddenLeft(dir.path());
    return {ListNow(), zelta.fs.calls()};
  }

  // The run with all include files and the step's fault, in the step's directory.
  FaultedRun RunWith(const std::optional<std::string>& nodelist, const SweepStep& step) {
    WriteFixture(nodelist, kIncludes.size());
    InProcessRun zelta;
    if (!unnamed_files) zelta.fs.DisableUnnamedFiles();
    step.Arm(zelta.fs);
    ProgramEnded ended = zelta.Run("NODELIST.123");
    ClearPendingSignal();
    EXPECT_EQ(zelta.fs.open_handles(), 0u);
    ExpectNothingHiddenLeft(step.directory);
    return {ended, ListNow()};
  }

  // What the run keeps aside while it works goes with it, however it ends.
  static void ExpectNothingHiddenLeft(const std::string& directory) {
    for (const auto& [name, bytes] : DirectoryContents(directory)) {
      EXPECT_FALSE(name.starts_with(".")) << "left behind: " << name;
    }
  }

  // Without unnamed files, what the run keeps aside has a hidden name.
  bool unnamed_files = true;

  // The first and last calls of each include in a fault-free run: from the open of its include
  // file to the close of the nodelist it wrote, the include's last step. The settings are read
  // once, before the first include, so no close of theirs marks the scan's end.
  static std::vector<std::pair<size_t, size_t>> IncludeSpans(
      const std::vector<RecordedCall>& calls) {
    std::vector<std::pair<size_t, size_t>> spans;
    bool open_span = false;
    for (size_t i = 0; i < calls.size(); ++i) {
      const RecordedCall& call = calls[i];
      if (call.operation == "open" && call.path.ends_with(".LST")) {
        spans.emplace_back(i, i);
        open_span = true;
      }
      if (!open_span || !call.path.ends_with("NODELIST.123")) continue;
      spans.back().second = i;
      open_span = !(call.operation == "close" && call.on_written_file);
    }
    return spans;
  }

  void TearDown() override { ClearPendingSignal(); }

  static const std::vector<std::string> kIncludes;

 private:
  static void WriteFixture(const std::optional<std::string>& nodelist, size_t includes) {
    std::vector<std::string> config;
    for (size_t i = 0; i < includes; ++i) config.insert(config.end(), {"INCLUDE", kIncludes[i]});
    WriteFile("ZELTA.CFG", CrLf(config));
    WriteFile("ZELTA.CTL", "");
    if (nodelist) WriteFile("NODELIST.123", *nodelist);
    WriteFile("A.LST", CrLf({"A1", "A2"}));
    // Longer than a read block, so that reads of it come between writes to the nodelist.
    WriteFile("B.LST", CrLf({std::string(100, 'B'), std::string(100, 'C'), "B3"}));
  }

  static std::optional<std::string> ListNow() {
    if (!FileExists("NODELIST.123")) return std::nullopt;
    return ReadFile("NODELIST.123");
  }
};

const std::vector<std::string> IncludeUndo::kIncludes = {"A.LST", "B.LST"};

TEST_F(IncludeUndo, AnIncludeThatDoesNotCompleteLeavesTheNodelistAsItWas) {
  const StopCase stops[] = {
      {{"disk full", FaultKind::kDiskFull}, kDiskFull, false},
      {{"EIO beyond the retries", FaultKind::kMediaErrorRepeated}, kDiskMediaError, false},
      {{"termination", FaultKind::kNone, SIGTERM}, 0, true},
      {{"break at the retry message", FaultKind::kMediaErrorOnce, SIGINT}, 0, true},
      {{"EIO once", FaultKind::kMediaErrorOnce}, 0, false},
  };
  struct Start {
    std::optional<std::string> nodelist;
    bool unnamed_files = true;
  };
  const std::string long_tail = kNodelist + "\x1A" + kLongTail;
  const Start starts[] = {
      {kNodelist + "\x1A"}, {kNodelist + "\x1A\r\n"},   {long_tail}, {long_tail, false},
      {kNodelist},          {CrLf({";A list"}) + "L2"},
  };
  for (const Start& start : starts) {
    const std::optional<std::string>& nodelist = start.nodelist;
    unnamed_files = start.unnamed_files;
    SCOPED_TRACE(!nodelist               ? "no nodelist"
                 : nodelist == long_tail ? "a long tail behind the end mark"
                                         : ::testing::PrintToString(*nodelist));
    SCOPED_TRACE(unnamed_files ? "with unnamed files" : "without unnamed files");
    // The nodelist before each include, and after the last.
    std::vector<std::optional<std::string>> states = {nodelist};
    for (size_t k = 1; k < kIncludes.size(); ++k) {
      states.push_back(RunWithout(nodelist, k).nodelist);
    }
    FaultFreeRun whole = RunWithout(nodelist, kIncludes.size());
    states.push_back(whole.nodelist);
    const std::vector<RecordedCall>& calls = whole.calls;
    std::vector<std::pair<size_t, size_t>> spans = IncludeSpans(calls);
    ASSERT_EQ(spans.size(), kIncludes.size());
    for (size_t k = 0; k < spans.size(); ++k) {
      for (const StopCase& stop : stops) {
        const Fault& fault = stop.fault;
        FaultSweep(calls, {fault})
            .Between(spans[k].first, spans[k].second)
            .Run([&](const SweepStep& step) {
              auto [ended, now] = RunWith(nodelist, step);
              bool completed = ended.exit_status == 0 && ended.signal_number == 0;
              EXPECT_FALSE(completed && stop.always_stops);
              if (completed) {
                EXPECT_EQ(now, states.back());
                return;
              }
              // A media error at the nodelist's sync or close is not made again: it ends the run.
              bool lost = fault.kind == FaultKind::kMediaErrorOnce && fault.signal_number == 0 &&
                          !MadeAgainAfterAFault(step.call);
              EXPECT_EQ(ended.exit_status, lost ? kDiskMediaError : stop.exit_status);
              EXPECT_EQ(ended.signal_number, fault.signal_number);
              // The nodelist's last close completes the include: stopped there, it may stay.
              if (step.index == spans[k].second && now == states[k + 1]) return;
              // A media error that goes on into the undo's own open leaves the unfinished lines
              // where they were written, behind an end mark that no reader passes.
              bool undo_refused = fault.kind == FaultKind::kMediaErrorRepeated &&
                                  step.call.operation == "open" && now && states[k] &&
                                  ReadsAs(*now, *states[k]);
              if (!undo_refused) {
                EXPECT_EQ(now, states[k]);
              }
            });
      }
    }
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
