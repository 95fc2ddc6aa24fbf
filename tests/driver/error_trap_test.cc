// The error trap under injected faults: a disk media error is retried up to three times in a run
// and leaves the files as a run without it would; the fourth, and every other failure, ends the run
// with its code and what was written before it.
#include "driver/error_trap.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "helpers/fault_sweep.h"
#include "helpers/in_process_run.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

const char kController[] = "A hard controller error was detected. ZELTA will make 3 retries.";
const char kUntrapped[] = "An untrapped error has been encountered. Please report the";
const std::string kFirstLine = ";A Sample Nodelist for Friday, December 17, 2026 -- Day number 351";

// A nodelist of several read blocks whose long comments make a small list of two writes, and an
// empty configuration file.
void WriteRunFiles() {
  WriteFile("ZELTA.CFG", "");
  std::vector<std::string> lines = {kFirstLine};
  for (int i = 1; i <= 2500; ++i) {
    lines.push_back(";S Comment line number " + std::to_string(i) + ".");
  }
  WriteFile("NODELIST.123", CrLf(lines));
}

// The rows of a screen from the first one that equals `from`.
std::vector<std::string> RowsFrom(const std::string& screen, const std::string& from) {
  std::vector<std::string> rows = ScreenRows(screen);
  for (auto row = rows.begin(); row != rows.end(); ++row) {
    if (*row == from) return {row, rows.end()};
  }
  return {};
}

struct Case {
  const char* name;
  size_t call;
};

// What a run without faults leaves, with last week's small list in place of this week's.
std::map<std::string, std::string> WithLastWeeksList(std::map<std::string, std::string> files) {
  files["NODELIST.ZLT"] = "last week";
  return files;
}

class ErrorTrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScratchDirectory dir(kSweepScratch);
    WriteRunFiles();
    InProcessRun run;
    ASSERT_EQ(run.Run("NODELIST.123").exit_status, 0) << run.ScreenText();
    files_ = DirectoryContents(dir.path());
    calls_ = run.fs.calls();
    for (size_t i = 0; i < calls_.size(); ++i) {
      if (calls_[i].operation == "write") writes_.push_back(i);
    }
    ASSERT_EQ(writes_.size(), 2u);
  }

  std::map<std::string, std::string> files_;  // what a run without faults leaves
  std::vector<RecordedCall> calls_;           // and the calls it makes
  std::vector<size_t> writes_;
};

// One media error on any call of the run is retried: the same files, the retry lines, and the
// final message. One while a directory is locked is not even retried: the run goes on without
// that lock.
TEST_F(ErrorTrapTest, OneMediaErrorAnywhereIsRetriedWithoutTrace) {
  // The lock's own calls come first, before any file is opened.
  size_t lock_calls = 0;
  while (lock_calls < calls_.size() && (calls_[lock_calls].operation == "identify-path" ||
                                        calls_[lock_calls].operation == "lock")) {
    ++lock_calls;
  }
  FaultSweep(calls_, {FaultKind::kMediaErrorOnce})
      // Closes are left out as well: CloseAll reports nothing at the end of a run.
      .Only([](size_t, const RecordedCall& call) {
        return MadeAgainAfterAFault(call) && call.operation != "close";
      })
      .Run([&](const SweepStep& step) {
        WriteRunFiles();
        InProcessRun run;
        step.Arm(run.fs);
        ProgramEnded ended = run.Run("NODELIST.123");
        std::string screen = run.ScreenText();
        EXPECT_EQ(ended.exit_status, 0) << screen;
        EXPECT_EQ(run.fs.faults_injected(), 1u);
        EXPECT_EQ(DirectoryContents(step.directory), files_);
        EXPECT_EQ(ScreenRow(screen, 17), "Processing Complete. No Errors.");
        EXPECT_EQ(run.fs.open_handles(), 0u);
        std::vector<std::string> retry = RowsFrom(screen, kController);
        if (step.index < lock_calls) {
          EXPECT_EQ(retry, std::vector<std::string>{});
          return;
        }
        ASSERT_GE(retry.size(), 2u) << screen;
        EXPECT_EQ(retry[1], "Retry #  1");
      });
}

// The count is per run: three retries of one write, then a fault on another write is the fourth.
TEST_F(ErrorTrapTest, FourthMediaErrorOfTheRunEndsItWith72) {
  ScratchDirectory dir;
  WriteRunFiles();
  InProcessRun run;
  run.fs.FailOperation("write", 0, EIO, 3);
  run.fs.FailCall(writes_[1] + 3, FaultKind::kMediaErrorOnce);
  ProgramEnded ended = run.Run("NODELIST.123");
  EXPECT_EQ(ended.exit_status, 72);
  EXPECT_EQ(RowsFrom(run.ScreenText(), kController),
            (std::vector<std::string>{kController, "Retry #  1", kController, "Retry #  2",
                                      kController, "Retry #  3", kController, "Retry #  4", "",
                                      kUntrapped, "circumstances so that it may be fixed. Err#= 72",
                                      "File: NODELIST.zlt", "Reason: Input/output error"}));
  // The small list's last write was given up, and the list never took its name.
  EXPECT_FALSE(FileExists("NODELIST.ZLT"));
  EXPECT_EQ(run.fs.open_handles(), 0u);
}

// The call indexes of the writes of a run without faults that finds last week's small list, whose
// staging makes calls of its own.
std::vector<size_t> WritesBesideLastWeeksList() {
  ScratchDirectory dir;
  WriteRunFiles();
  WriteFile("NODELIST.ZLT", "last week");
  InProcessRun run;
  EXPECT_EQ(run.Run("NODELIST.123").exit_status, 0);
  std::vector<size_t> writes;
  for (size_t i = 0; i < run.fs.calls().size(); ++i) {
    if (run.fs.calls()[i].operation == "write") writes.push_back(i);
  }
  return writes;
}

// A full disk is no media error: the run ends at once with 61, and the small list it was writing
// never takes the name, which keeps last week's list.
TEST_F(ErrorTrapTest, DiskFullEndsTheRunWith61AndKeepsLastWeeksList) {
  std::vector<size_t> writes = WritesBesideLastWeeksList();
  ASSERT_EQ(writes.size(), 2u);
  const Case cases[] = {
      {"the first write, when the collection is full, half taken", writes[0]},
      {"the last write, at the commit, half taken", writes[1]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteRunFiles();
    WriteFile("NODELIST.ZLT", "last week");
    InProcessRun run;
    run.fs.FailCall(c.call, FaultKind::kDiskFull);
    ProgramEnded ended = run.Run("NODELIST.123");
    EXPECT_EQ(ended.exit_status, 61);
    EXPECT_EQ(
        RowsFrom(run.ScreenText(), kUntrapped),
        (std::vector<std::string>{kUntrapped, "circumstances so that it may be fixed. Err#= 61",
                                  "File: NODELIST.zlt", "Reason: No space left on device"}));
    EXPECT_EQ(DirectoryContents(dir.path()), WithLastWeeksList(files_));
    EXPECT_EQ(run.fs.open_handles(), 0u);
  }
}

// A failed sync, or a failed close of the list that was written, may have lost data: it is never
// made again nor taken as done. The run ends with the code, and the list does not take the name.
TEST_F(ErrorTrapTest, AFailingSyncOrCloseOfTheWrittenListEndsTheRunWithItsCode) {
  struct ErrnoCase {
    const char* operation;
    int error_number;
    int code;
    const char* reason;  // the system's own words, in the C locale
  };
  const ErrnoCase cases[] = {
      {"sync", EIO, 72, "Input/output error"},     {"sync", ENOSPC, 61, "No space left on device"},
      {"sync", EDQUOT, 61, "Disk quota exceeded"}, {"close", EIO, 72, "Input/output error"},
      {"close", EFBIG, 61, "File too large"},
  };
  // The small list's close, counted among the closes of a run that finds last week's list.
  size_t list_close = 0;
  {
    ScratchDirectory dir;
    WriteRunFiles();
    WriteFile("NODELIST.ZLT", "last week");
    InProcessRun clean;
    ASSERT_EQ(clean.Run("NODELIST.123").exit_status, 0);
    for (const RecordedCall& call : clean.fs.calls()) {
      if (call.operation != "close") continue;
      if (call.on_written_file) break;
      ++list_close;
    }
  }
  for (const ErrnoCase& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " " + std::to_string(c.error_number));
    ScratchDirectory dir;
    WriteRunFiles();
    WriteFile("NODELIST.ZLT", "last week");
    InProcessRun run;
    size_t nth = std::string(c.operation) == "close" ? list_close : 0;
    run.fs.FailOperation(c.operation, nth, c.error_number);
    ProgramEnded ended = run.Run("NODELIST.123");
    EXPECT_EQ(ended.exit_status, c.code);
    EXPECT_EQ(RowsFrom(run.ScreenText(), kController), std::vector<std::string>{});
    EXPECT_EQ(
        RowsFrom(run.ScreenText(), kUntrapped),
        (std::vector<std::string>{
            kUntrapped, "circumstances so that it may be fixed. Err#= " + std::to_string(c.code),
            "File: NODELIST.zlt", std::string("Reason: ") + c.reason}));
    EXPECT_EQ(DirectoryContents(dir.path()), WithLastWeeksList(files_));
    EXPECT_EQ(run.fs.open_handles(), 0u);
  }
}

// The general message says what the system said when it refused a call, on a line after the file's;
// a failure that no call raised, and the messages that say what went wrong themselves, have none.
TEST(ErrorTrap, TheSystemsReasonFollowsTheGeneralMessage) {
  const std::string general = "circumstances so that it may be fixed. Err#= ";
  struct ReasonCase {
    const char* name;
    RunError error;
    std::vector<std::string> last_rows;
  };
  auto on = [](RunError error, const char* file) {
    error.NameFile(file);
    return error;
  };
  const ReasonCase cases[] = {
      {"a full disk",
       on(RunError(kDiskFull, ENOSPC), "NODELIST.zlt"),
       {general + "61", "File: NODELIST.zlt", "Reason: No space left on device"}},
      {"a file size limit",
       on(RunError(kDiskFull, EFBIG), "NODELIST.358"),
       {general + "61", "File: NODELIST.358", "Reason: File too large"}},
      {"a refusal on no file",
       RunError(kAccessDenied, EACCES),
       {general + "75", "Reason: Permission denied"}},
      {"a media error",
       on(RunError(kDiskMediaError, EIO), "ZELTA.CTL"),
       {general + "72", "File: ZELTA.CTL", "Reason: Input/output error"}},
      {"a missing directory",
       on(RunError(kPathNotFound, ENOENT), "NODIR/NODELIST.123"),
       {general + "76", "File: NODIR/NODELIST.123", "Reason: No such file or directory"}},
      {"input past the end",
       on(RunError(kInputPastEnd), "NODELIST.123"),
       {general + "62", "File: NODELIST.123"}},
      {"a text too long",
       on(RunError(kTextTooLong), "NODELIST.123"),
       {general + "15", "File: NODELIST.123"}},
      {"an invalid argument", RunError(kInvalidArgument), {kUntrapped, general + "5"}},
      {"a missing file says so itself",
       on(RunError(kFileNotFound, ENOENT), "ZELTA.CFG"),
       {"this program and the nodelist are in the same directory.", "File: ZELTA.CFG"}},
      {"an unreadable archive says so itself",
       RunError::WithReason(kArchiveUnreadable, "NODEDIFF.Z58: it is damaged."),
       {"", "NODEDIFF.Z58: it is damaged."}},
  };
  for (const ReasonCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    InProcessRun run;
    ErrorTrap trap(run.run);
    trap.HandleError(c.error);
    std::vector<std::string> rows = ScreenRows(run.ScreenText());
    ASSERT_GE(rows.size(), c.last_rows.size());
    EXPECT_EQ(std::vector<std::string>(rows.end() - c.last_rows.size(), rows.end()), c.last_rows);
  }
}

}  // namespace
}  // namespace zelta::testing
