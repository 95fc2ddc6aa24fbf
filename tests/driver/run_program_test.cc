// The driver in process: the small list's name and header, and how each kind of end of the run
// reaches the caller.
#include "driver/run_program.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <algorithm>
#include <cerrno>
#include <utility>

#include <filesystem>
#include <string>
#include <vector>

#include "helpers/in_process_run.h"
#include "helpers/scratch.h"
#include "helpers/tiny_list.h"
#include "host/signals.h"

namespace zelta::testing {
namespace {

const std::string kFirstLine =
    std::string(";A Sample Nodelist\t\xff") + '\0' + " -- Day number 123";

TEST(RunProgram, SmallListIsNamedAfterTheNodelistAndStartsWithHeaderAndFirstLine) {
  struct Case {
    const char* typed;
    const char* file;        // the nodelist as it lies on disk
    const char* small_list;  // the file the run writes
  };
  const Case cases[] = {
      {"NODELIST.123", "NODELIST.123", "NODELIST.ZLT"},
      {"nodelist.123", "nodelist.123", "NODELIST.ZLT"},
      {"sub/nodelist.123", "Sub/NODELIST.123", "Sub/NODELIST.ZLT"},
      // The last three characters go whatever they are.
      {"NL.1", "NL.1", "NZLT"},
      {"ABC", "ABC", "ZLT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ScratchDirectory dir;
    std::filesystem::create_directory("Sub");
    WriteFile("ZELTA.CFG", "");
    WriteFile(c.file, kFirstLine + "\r\n");
    InProcessRun run;
    ProgramEnded ended = run.Run(c.typed);
    EXPECT_EQ(ended.exit_status, 0) << run.ScreenText();
    ASSERT_TRUE(FileExists(c.small_list));
    // The header names the nodelist as it was typed.
    EXPECT_EQ(ReadFile(c.small_list), FixedHeader(c.typed) + kFirstLine + "\r\n");
    EXPECT_EQ(ScreenRow(run.ScreenText(), 17), "Processing Complete. No Errors.");
    EXPECT_EQ(run.fs.open_handles(), 0u);
  }
}

size_t DirectorySearches(const FaultFileSystem& fs) {
  size_t searches = 0;
  for (const RecordedCall& call : fs.calls()) searches += call.operation == "list" ? 1 : 0;
  return searches;
}

// The settings files are looked up at every zone, region and host line, but each is opened and
// read once per run, however long the nodelist is; spelt in lower case, they cost no search of the
// directory of their own (the run's first listing of it has their names), and the run does the
// same as with the upper-case names.
TEST(RunProgram, SettingsFilesInAnyCaseAreReadOncePerRun) {
  std::vector<std::string> nodelist = {";A Sample list", "Zone,1,Z,T,C,1-555,9600",
                                       "Region,10,R,T,C,1-555,9600"};
  for (int net = 100; net < 140; ++net) {
    nodelist.push_back("Host," + std::to_string(net) + ",N,T,C,1-555,9600");
    nodelist.push_back(",1,Node,T,S,1-555,9600");
  }
  struct Outcome {
    std::string small_list;
    size_t searches = 0;
    size_t settings_opens = 0;
  };
  auto settings_opens = [](const FaultFileSystem& fs) {
    size_t opens = 0;
    for (const RecordedCall& call : fs.calls()) {
      opens += call.operation == "open" &&
               (EqualsAnyCase(call.path, "ZELTA.CFG") || EqualsAnyCase(call.path, "ZELTA.CTL"));
    }
    return opens;
  };
  auto run_with = [&](const std::string& config_name, const std::string& selection_name) {
    ScratchDirectory dir;
    for (int i = 0; i < 10; ++i) WriteFile("OTHER" + std::to_string(i) + ".TXT", "x");
    WriteFile(config_name, CrLf({"NOCOMMENTS"}));
    WriteFile(selection_name, CrLf({"HOST,105,", "HOST,131,"}));
    WriteFile("NODELIST.123", CrLf(nodelist));
    InProcessRun run;
    EXPECT_EQ(run.Run("NODELIST.123").exit_status, 0) << run.ScreenText();
    return Outcome{ReadFile("NODELIST.ZLT"), DirectorySearches(run.fs), settings_opens(run.fs)};
  };
  Outcome upper = run_with("ZELTA.CFG", "ZELTA.CTL");
  Outcome lower = run_with("zelta.cfg", "zelta.ctl");
  EXPECT_EQ(lower.small_list, upper.small_list);
  EXPECT_EQ(lower.searches, upper.searches);
  EXPECT_EQ(upper.settings_opens, 2u);
  EXPECT_EQ(lower.settings_opens, 2u);
}

TEST(RunProgram, EveryEndTellsItsExitStatus) {
  struct Case {
    const char* name;
    const char* tail;
    const char* nodelist;  // written as NODELIST.123 and AB unless null
    int exit_status;
  };
  const Case cases[] = {
      {"success", "NODELIST.123", ";A first\r\n", 0},
      {"no argument", "", nullptr, 2},
      {"--help", "--help", nullptr, 0},
      {"-h", "-h", nullptr, 0},
      {"missing nodelist", "NODELIST.123", nullptr, 53},
      {"empty nodelist", "NODELIST.123", "", 62},
      {"nodelist of only an end mark", "NODELIST.123", "\x1a", 62},
      {"name shorter than three characters", "AB", ";A first\r\n", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", "");
    if (c.nodelist != nullptr) {
      WriteFile("NODELIST.123", c.nodelist);
      WriteFile("AB", c.nodelist);
    }
    InProcessRun run;
    ProgramEnded ended = run.Run(c.tail);
    EXPECT_EQ(ended.exit_status, c.exit_status) << run.ScreenText();
    EXPECT_EQ(ended.signal_number, 0);
    EXPECT_EQ(run.fs.open_handles(), 0u);
  }
}

// Only another run holding a directory stops a run at its lock. A directory that cannot be told
// or locked for any other reason is left unlocked, and the run does and shows what it would with
// the lock.
TEST(RunProgram, ADirectoryThatCannotBeLockedChangesNothingTheRunReports) {
  struct Case {
    const char* name;
    const char* operation;
    int error_number;
  };
  const Case cases[] = {
      {"a loop of links", "identify-path", ELOOP},
      {"a directory on the way that cannot be searched", "identify-path", EACCES},
      {"a failing disk under the directory", "identify-path", EIO},
      {"a directory that cannot be opened", "lock", EACCES},
      {"no locks on the file system", "lock", ENOLCK},
      {"a failing disk at the lock", "lock", EIO},
  };
  auto run_once = [](const Case* fault) {
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", CrLf({"INCLUDE", "P.LST"}));
    WriteFile("ZELTA.CTL", "");
    WriteFile("NODELIST.123", CrLf({";A list", "Zone,1,Z,T,C,1,9600", "Region,1,R,T,C,1,2400"}));
    WriteFile("P.LST", CrLf({";S point"}));
    InProcessRun run;
    // The lock looks up the current directory and the nodelist's, here the same, and nothing else
    // before the first file is opened.
    if (fault != nullptr) run.fs.FailOperation(fault->operation, 0, fault->error_number, 2);
    ProgramEnded ended = run.Run("NODELIST.123");
    EXPECT_EQ(run.program.retry_count(), 0);
    EXPECT_EQ(run.fs.open_handles(), 0u);
    return std::pair(ended.exit_status, run.ScreenText());
  };
  const auto locked = run_once(nullptr);
  ASSERT_EQ(locked.first, 0) << locked.second;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_once(&c), locked);
  }
}

// A run that finds its directory held by another: the update waits its turn, looking again every
// quarter of a second, and says so once; the classic run and an update told not to wait end with
// 55 at once. A break or a termination ends a waiting run by its signal. Nothing is made before
// the lock is had.
TEST(RunProgram, AnUpdateWaitsItsTurnForAnotherRunsLock) {
  const std::string waiting = "Another ZELTA run is working on these files. Waiting up to ";
  const std::string at_once = "Another ZELTA run is working on these files. Try again later.";
  struct Case {
    const char* name;
    std::vector<const char*> arguments;
    int released_after;  // sleeps until the other run ends; -1: never
    int pending_signal;  // arrives during the first sleep
    int exit_status;
    int signal_number;
    std::vector<int64_t> sleeps;
    std::vector<std::string> first_rows;
  };
  const std::vector<int64_t> quarters(4, 250);
  const Case cases[] = {
      {"the other run ends",
       {"--update", "NODELIST"},
       3,
       0,
       0,
       0,
       {250, 250, 250},
       {waiting + "900 seconds.", "Checking .CFG"}},
      {"the wait runs out",
       {"--wait", "1", "--update", "NODELIST"},
       -1,
       0,
       55,
       0,
       quarters,
       {waiting + "1 second.", "The other run was still working after 1 second. Try again later."}},
      {"the other run ends at the last look",
       {"--update", "NODELIST", "--wait", "1"},
       4,
       0,
       0,
       0,
       quarters,
       {waiting + "1 second.", "Checking .CFG"}},
      {"no wait", {"--update", "NODELIST", "--wait", "0"}, -1, 0, 55, 0, {}, {at_once}},
      {"the classic run", {"NODELIST.359"}, -1, 0, 55, 0, {}, {at_once}},
      {"a termination while waiting",
       {"--update", "NODELIST"},
       -1,
       SIGTERM,
       0,
       SIGTERM,
       {250},
       {waiting + "900 seconds."}},
      {"a break while waiting",
       {"--update", "NODELIST"},
       -1,
       SIGINT,
       0,
       SIGINT,
       {250},
       {waiting + "900 seconds."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", "");
    WriteFile("ZELTA.CTL", "");
    WriteFile("NODELIST.359", TinyList("December 25, 2026", 359));
    RealFileSystem other_run;
    DirectoryLock held = other_run.LockDirectory(".");
    ASSERT_EQ(held.outcome, LockOutcome::kLocked);
    InProcessRun run;
    int slept = 0;
    run.clock.on_sleep = [&] {
      if (++slept == 1 && c.pending_signal != 0) SetPendingSignal(c.pending_signal);
      if (slept == c.released_after) other_run.Close(held.handle);
    };
    std::vector<const char*> arguments = c.arguments;
    arguments.insert(arguments.begin(), "zelta");
    ProgramEnded ended =
        run.program.Run(ParseCommandLine(static_cast<int>(arguments.size()), arguments.data()));
    ClearPendingSignal();
    if (slept < c.released_after || c.released_after < 0) other_run.Close(held.handle);
    EXPECT_EQ(ended.exit_status, c.exit_status) << run.ScreenText();
    EXPECT_EQ(ended.signal_number, c.signal_number);
    EXPECT_EQ(run.clock.sleeps, c.sleeps);
    std::vector<std::string> rows = ScreenRows(run.ScreenText());
    ASSERT_GE(rows.size(), 3 + c.first_rows.size());
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 3, rows.begin() + 3 + c.first_rows.size()),
              c.first_rows);
    EXPECT_EQ(FileExists("NODELIST.ZLT"), c.exit_status == 0 && c.signal_number == 0);
    EXPECT_EQ(run.fs.open_handles(), 0u);
  }
}

// The classic usage text, then every mode and option of Linux on a line of its own.
TEST(RunProgram, HelpShowsTheUsageTextAndEveryMode) {
  ScratchDirectory dir;
  InProcessRun run;
  EXPECT_EQ(run.Run("--help").exit_status, 0);
  EXPECT_EQ(run.ScreenText(),
            "\nZELTA, V1.00\n\n\n\nThe correct usage is: ZELTA [nodelist.xxx]\n"
            "The nodelist to make small is in brackets.\n\n"
            "zelta --update NAME    the weekly job on the newest list NAME.ddd\n"
            "zelta --check FILE...  check lists, nodediffs, ZELTA.CFG and ZELTA.CTL\n"
            "--quiet                show the screen or the report only when the run fails\n"
            "--max-age DAYS         with --update: a list older than that ends with 77 (14)\n"
            "--wait SECONDS         with --update: wait that long for another run (900)\n"
            "--dry-run              with --update: tell what the run would do, do nothing\n"
            "--report               tell what a new small list changed in the selection\n"
            "--version              show the version\n"
            "--help, -h             show this text\n");
  EXPECT_TRUE(DirectoryContents(dir.path()).empty());
}

// A file system that raises a signal on the nth write, as if the operator had pressed Ctrl+C or the
// system had asked the run to stop just then.
class SignalOnWrite : public FaultFileSystem {
 public:
  SignalOnWrite(int signal_number, int nth) : signal_number_(signal_number), nth_(nth) {}
  size_t Write(int handle, const char* data, size_t size) override {
    if (writes_++ == nth_) SetPendingSignal(signal_number_);
    return FaultFileSystem::Write(handle, data, size);
  }

 private:
  int signal_number_;
  int nth_;
  int writes_ = 0;
};

struct SignalledRun : RunParts<SignalOnWrite> {
  explicit SignalledRun(int signal_number) : RunParts<SignalOnWrite>(signal_number, 0) {}
};

// A break goes unnoticed by file operations and ends the run at the next screen print, without a
// message; a termination ends it at the next host call. Neither leaves a small list begun.
TEST(RunProgram, BreakAndTerminationEndTheRunWhereTheyAreLookedAt) {
  struct Case {
    int signal_number;
    size_t writes;  // made before the run ended
  };
  const Case cases[] = {
      {SIGINT, 1},  // the small list's first full collection; the zone's progress acts on it
      {SIGTERM, 1},
      {SIGHUP, 1},
      {SIGQUIT, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal_number);
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", "");
    // Long comments that fill more than one write, then a zone whose progress is shown.
    std::vector<std::string> lines = {";A first"};
    lines.insert(lines.end(), 2500, ";S a long comment of the nodelist");
    lines.insert(lines.end(), {"Zone,1,Z,T,C,1,9600", "Region,10,R,T,C,1,9600"});
    WriteFile("NODELIST.123", CrLf(lines));
    SignalledRun signalled(c.signal_number);
    ProgramEnded ended = signalled.Run("NODELIST.123");
    ClearPendingSignal();
    EXPECT_EQ(ended.signal_number, c.signal_number);
    EXPECT_EQ(std::count_if(signalled.fs.calls().begin(), signalled.fs.calls().end(),
                            [](const RecordedCall& call) { return call.operation == "write"; }),
              static_cast<std::ptrdiff_t>(c.writes));
    EXPECT_FALSE(FileExists("NODELIST.ZLT"));
    std::string screen = ScreenAsText(signalled.console.screen());
    EXPECT_TRUE(screen.starts_with("\nZELTA, V1.00\n")) << screen;
    EXPECT_EQ(screen.find("Processing Complete"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Err#"), std::string::npos) << screen;
    EXPECT_EQ(signalled.fs.open_handles(), 0u);
  }
}

// Remembers, each time the run asks for the view to be current, the row above the cursor: the
// message that says what the run does next.
class CurrentMessageView : public SilentView {
 public:
  void ShowNow(const Screen& screen) override {
    shown.push_back(ScreenRow(ScreenAsText(screen), screen.row - 1));
  }
  std::vector<std::string> shown;
};

// A terminal holds back messages for a while; before a step that works without printing (a build,
// an include, the net-only search, a retry on a failing device) the run makes it show them.
TEST(RunProgram, TheViewIsCurrentBeforeEveryStepThatPrintsNothingForAWhile) {
  struct Case {
    const char* name;
    const char* config;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"nodediff",
       "APPLY DIFF\r\n",
       {"Applying NODEDIFF.130 to NODELIST.123 to make NODELIST.130"}},
      {"include", "INCLUDE\r\nPOINTS.LST\r\n", {"Adding POINTS.LST to NODELIST.123"}},
      {"net only", "MYNET\r\n260\r\n", {"Generating Net Only Nodelist"}},
      {"retry", "", {"Retry #  1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", c.config);
    WriteFile("NODELIST.123", ";A first\r\nHost,260,Net\r\n");
    WriteFile("NODEDIFF.130", ";A first\r\n");
    WriteFile("POINTS.LST", ";S point\r\n");
    WriteFile("ZELTA.CTL", "");
    RunParts<FaultFileSystem, RecordingCommandRunner, CurrentMessageView> run;
    if (std::string(c.name) == "retry") run.fs.FailOperation("read", 0, EIO);
    ProgramEnded ended = run.Run("NODELIST.123");
    EXPECT_EQ(ended.exit_status, 0) << ScreenAsText(run.console.screen());
    EXPECT_EQ(run.view.shown, c.shown);
  }
}

// The weekly job reads no list it wrote back: the include learns where the new list's data ends
// from the build, and only the pass reads the list. The list the build synced before naming it
// takes its end mark without a sync of its own before: the sync after the mark covers both.
TEST(RunProgram, TheWeeklyJobReadsTheNewListOnceAndSyncsEachStepOnce) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", CrLf({"APPLY DIFF", "INCLUDE", "POINTS.LST", "KEEPHOST"}));
  WriteFile("ZELTA.CTL", CrLf({"REGION,13"}));
  WriteFile("POINTS.LST", CrLf({",99,My_Point,Hilltop,Operator"}));
  const std::string old_header = ";A Sample list for Friday, December 17, 2026 -- Day number 351";
  WriteFile("NODELIST.351", CrLf({old_header, "Zone,1,Z,T,C,1-555,9600", "Region,13,R,T,C,1-555",
                                  "Host,260,N,T,C,1-555", ",1,Node,T,S,1-555"}));
  WriteFile("NODEDIFF.358",
            CrLf({old_header, "D1", "A1",
                  ";A Sample list for Friday, December 24, 2026 -- Day number 358", "C4"}));
  InProcessRun run;
  ASSERT_EQ(run.Run("NODELIST.351").exit_status, 0) << run.ScreenText();
  size_t reads_of_new_list = 0;
  size_t syncs = 0;
  for (const RecordedCall& call : run.fs.calls()) {
    reads_of_new_list += call.operation == "read" && call.path.ends_with("NODELIST.358");
    syncs += call.operation == "sync";
  }
  EXPECT_EQ(reads_of_new_list, 1u);
  // The new list before its name, its end mark, the included lines, the small list.
  EXPECT_EQ(syncs, 4u);
  EXPECT_EQ(ReadFile("NODELIST.358"),
            CrLf({";A Sample list for Friday, December 24, 2026 -- Day number 358",
                  "Zone,1,Z,T,C,1-555,9600", "Region,13,R,T,C,1-555", "Host,260,N,T,C,1-555",
                  ",1,Node,T,S,1-555", ",99,My_Point,Hilltop,Operator"}));
}

// Edits ZELTA.CFG from outside at the first look at what stands under its name: an update takes
// that look once it has read the file, to record what its small list is made from.
class SettingsEditedDuringTheRun : public FaultFileSystem {
 public:
  EntryKind Kind(const std::string& path) override {
    if (!edited && EqualsAnyCase(LastComponent(path), "ZELTA.CFG")) {
      edited = true;
      WriteFile(path, edit);
    }
    return FaultFileSystem::Kind(path);
  }
  std::string edit;
  bool edited = false;
};

template <typename Parts>
int Update(Parts& parts) {
  std::vector<const char*> arguments = {"zelta", "--update", "NODELIST", "--max-age", "100000"};
  return parts.program.Run(ParseCommandLine(static_cast<int>(arguments.size()), arguments.data()))
      .exit_status;
}

// An update's record holds the settings its look-ups read: ZELTA.CFG edited after the run read it
// is recorded as not yet taken, and the next update makes the small list from the edit.
TEST(RunProgram, AnUpdateRecordsTheSettingsItReadAndNotAnEditMadeSince) {
  const std::string sample = std::string(ZELTA_SOURCE_DIR) + "/sample";
  const std::string week = "APPLY DIFF\r\nINCLUDE\r\nPOINTS.LST\r\nKEEPHOST\r\n";
  const std::string edit = "INCLUDE\r\nPOINTS.LST\r\n";
  auto write_sample = [&](const std::string& config) {
    for (const auto& [name, bytes] : DirectoryContents(sample)) WriteFile(name, bytes);
    WriteFile("ZELTA.CFG", config);
  };
  std::string from_the_edit;
  {
    ScratchDirectory dir;
    write_sample(edit);
    InProcessRun run;
    ASSERT_EQ(Update(run), 0) << run.ScreenText();
    from_the_edit = ReadFile("NODELIST.ZLT");
  }
  ScratchDirectory dir;
  write_sample(week);
  RunParts<SettingsEditedDuringTheRun> edited;
  edited.fs.edit = edit;
  ASSERT_EQ(Update(edited), 0);
  ASSERT_TRUE(edited.fs.edited);
  EXPECT_NE(ReadFile("NODELIST.ZLT"), from_the_edit);
  InProcessRun next;
  ASSERT_EQ(Update(next), 0) << next.ScreenText();
  EXPECT_EQ(ReadFile("NODELIST.ZLT"), from_the_edit) << next.ScreenText();
}

}  // namespace
}  // namespace zelta::testing
