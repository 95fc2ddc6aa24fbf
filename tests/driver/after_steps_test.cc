// RunAfterSteps in a scratch directory: the directives in file order, what DELETE OLD and RENAME
// leave on disk, the commands handed to the interpreter, with the files present at that time, and
// what an update makes of a SHELL line that fails.
#include "driver/after_steps.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "base/run_end.h"
#include "driver/shell_command.h"
#include "driver/update_run.h"
#include "helpers/fault_file_system.h"
#include "helpers/in_process_run.h"
#include "helpers/scratch.h"
#include "settings/config_file.h"

namespace zelta::testing {
namespace {

struct Snapshot {
  std::vector<std::string> arguments;
  std::set<std::string> files;
  Environment extra;
};

// Records each command with the files of the directory at the moment it would run, and ends
// each as `ends` says, in turn; those beyond it end with status 0.
class SnapshotRunner : public CommandRunner {
 public:
  CommandEnded Start(const std::string& program, const std::vector<std::string>& arguments,
                     const Environment& extra) override {
    programs.push_back(program);
    started.push_back({arguments, Files(), extra});
    if (started.size() == break_at) EndBySignal(SIGINT);
    return started.size() <= ends.size() ? ends[started.size() - 1] : CommandEnded{};
  }
  static std::set<std::string> Files() {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      files.insert(entry.path().filename().string());
    }
    return files;
  }
  std::vector<std::string> programs;
  std::vector<Snapshot> started;
  std::vector<CommandEnded> ends;
  // The command, counted from 1, that the break key ends as the real runner reports it; 0: none.
  size_t break_at = 0;
};

class AfterStepsTest : public ::testing::Test, public RunParts<FaultFileSystem, SnapshotRunner> {
 protected:
  void SetUp() override { unsetenv("COMSPEC"); }
  void TearDown() override { unsetenv("COMSPEC"); }

  // Turns the outcome into a number: the code of a RunError, or 0 when the step finishes. The
  // channel check is reached only on success, so a caller that goes on after an error has to close
  // the channels itself.
  int Run(const std::string& nodelist_name) {
    run.nodelist_name = nodelist_name;
    try {
      RunAfterSteps(run);
    } catch (const RunError& error) {
      return error.code();
    }
    EXPECT_FALSE(channels.IsOpen(kConfigChannel));
    return 0;
  }

  ScratchDirectory dir;
};

TEST_F(AfterStepsTest, DirectivesActInFileOrderInAnyCaseEachTimeTheyStand) {
  WriteFile("nodelist.123", "full");
  WriteFile("NODELIST.ZLT", "small");
  // Nine lines give four commands. " SHELL leading blank" and "DELETE OLD " must do nothing,
  // because a blank before or after the directive makes it a different line. KEEPHOST is no
  // directive of this step and is passed over.
  WriteFile("ZELTA.CFG", CrLf({"shell first", "KEEPHOST", "Delete Old", "SHELLXdir /W", "rename",
                               "SHELL ", " SHELL leading blank", "DELETE OLD ", "SHELL first"}));
  EXPECT_EQ(Run("nodelist.123"), 0);
  // The three states in order: before DELETE OLD, after it, and after RENAME has turned
  // NODELIST.ZLT into NODELIST.123. The new name is in capitals although the run was given
  // "nodelist.123".
  const std::set<std::string> both = {"NODELIST.ZLT", "ZELTA.CFG", "nodelist.123"};
  const std::set<std::string> small_only = {"NODELIST.ZLT", "ZELTA.CFG"};
  const std::set<std::string> renamed = {"NODELIST.123", "ZELTA.CFG"};
  ASSERT_EQ(commands.started.size(), 4u);
  EXPECT_EQ(commands.started[0].arguments, (std::vector<std::string>{"-c", "first"}));
  EXPECT_EQ(commands.started[0].files, both);
  // The command keeps its letter case; the sixth character goes whatever it is.
  EXPECT_EQ(commands.started[1].arguments, (std::vector<std::string>{"-c", "dir /W"}));
  EXPECT_EQ(commands.started[1].files, small_only);
  // "SHELL " starts the interpreter without any argument.
  EXPECT_EQ(commands.started[2].arguments, std::vector<std::string>{});
  EXPECT_EQ(commands.started[2].files, renamed);
  EXPECT_EQ(commands.started[3].arguments, (std::vector<std::string>{"-c", "first"}));
  EXPECT_EQ(commands.programs, std::vector<std::string>(4, "/bin/sh"));
  // The content tells the renamed small list from the full one, which a check of the name alone
  // could not do.
  EXPECT_EQ(ReadFile("NODELIST.123"), "small");
}

// Each command is told the full list and the small list by the names they stand under on the
// disk at that moment, and the day: a RENAME before it moves the small list, and a name that ends
// in no day number tells an empty day. The update is told the same.
TEST_F(AfterStepsTest, EachCommandIsToldTheListsAndTheDay) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::string nodelist;
    std::vector<std::string> config;
    bool update;
    std::vector<Environment> told;
  };
  const Case cases[] = {
      {"before and after the small list takes the list's name",
       {"nodelist.358", "NODELIST.ZLT"},
       "NODELIST.358",
       {"SHELL one", "DELETE OLD", "RENAME", "SHELL two"},
       false,
       {{"ZELTA_LIST=nodelist.358", "ZELTA_SMALL=NODELIST.ZLT", "ZELTA_DAY=358"},
        {"ZELTA_LIST=NODELIST.358", "ZELTA_SMALL=NODELIST.358", "ZELTA_DAY=358"}}},
      {"a rename that is refused",
       {"NODELIST.358", "NODELIST.ZLT"},
       "NODELIST.358",
       {"RENAME", "SHELL one"},
       true,
       {{"ZELTA_LIST=NODELIST.358", "ZELTA_SMALL=NODELIST.ZLT", "ZELTA_DAY=358"}}},
      {"in a directory",
       {"nodes/NodeList.003", "nodes/NODELIST.ZLT"},
       "NODES/NODELIST.003",
       {"shell one"},
       true,
       {{"ZELTA_LIST=nodes/NodeList.003", "ZELTA_SMALL=nodes/NODELIST.ZLT", "ZELTA_DAY=003"}}},
      {"no day number",
       {"my.list", "MY.LZLT"},
       "my.list",
       {"SHELL one"},
       false,
       {{"ZELTA_LIST=my.list", "ZELTA_SMALL=MY.LZLT", "ZELTA_DAY="}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch;
    std::filesystem::create_directory("nodes");
    for (const std::string& file : c.files) WriteFile(file, file);
    WriteFile("ZELTA.CFG", CrLf(c.config));
    RunParts<FaultFileSystem, SnapshotRunner> fresh;
    fresh.run.nodelist_name = c.nodelist;
    fresh.run.after_steps_must_succeed = c.update;
    RunAfterSteps(fresh.run);
    ASSERT_EQ(fresh.commands.started.size(), c.told.size());
    for (size_t i = 0; i < c.told.size(); ++i) {
      EXPECT_EQ(fresh.commands.started[i].extra, c.told[i]);
    }
  }
}

TEST_F(AfterStepsTest, ALineThatIsExactlyShellEndsTheStepWithFive) {
  // These five characters lack the sixth that "SHELL " has, and that makes the difference between
  // an error and an interpreter started without arguments.
  for (const char* shell : {"SHELL", "shell"}) {
    SCOPED_TRACE(shell);
    commands.started.clear();
    WriteFile("ZELTA.CFG", CrLf({"SHELL one", shell, "SHELL two"}));
    EXPECT_EQ(Run("NODELIST.123"), kInvalidArgument);
    // The command before the bad line has already been started, and "SHELL two" after it is never
    // reached.
    ASSERT_EQ(commands.started.size(), 1u);
    EXPECT_EQ(commands.started[0].arguments, (std::vector<std::string>{"-c", "one"}));
    // Both passes share the same channels, and the failed run may have left the configuration file
    // open.
    channels.CloseAll();
  }
}

TEST_F(AfterStepsTest, ASecondDeleteOldFindsNothingToDelete) {
  WriteFile("NODELIST.123", "full");
  WriteFile("ZELTA.CFG", CrLf({"DELETE OLD", "DELETE OLD"}));
  // The code comes from the second directive: the file is gone afterwards, so the first one did
  // its work.
  EXPECT_EQ(Run("NODELIST.123"), kFileNotFound);
  EXPECT_FALSE(FileExists("NODELIST.123"));
}

TEST_F(AfterStepsTest, ARenameThatCannotBeDoneShowsWhyAndIsNoError) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // present before the step, each holding its own name
    int refused_errno;               // on the rename call, or 0
    std::string reason;
  };
  // The second case needs a comparison in any case: "NodeList.123" blocks the target NODELIST.123
  // even where the disk treats them as two names.
  const Case cases[] = {
      {"target present",
       {"NODELIST.ZLT", "NODELIST.123"},
       0,
       "NODELIST.ZLT not renamed: NODELIST.123 already exists"},
      {"target present in another case",
       {"NODELIST.ZLT", "NodeList.123"},
       0,
       "NODELIST.ZLT not renamed: NODELIST.123 already exists"},
      {"small list gone", {}, 0, "NODELIST.ZLT not renamed: file not found"},
      {"rename refused", {"NODELIST.ZLT"}, EACCES, "NODELIST.ZLT not renamed: access denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory and new run parts for each case keep files, screen text and the injected
    // failure from reaching the next one.
    ScratchDirectory scratch;
    RunParts<FaultFileSystem, SnapshotRunner> fresh;
    fresh.run.nodelist_name = "nodelist.123";
    if (c.refused_errno != 0) fresh.fs.FailOperation("rename", 0, c.refused_errno);
    for (const std::string& file : c.files) WriteFile(file, file);
    WriteFile("ZELTA.CFG", CrLf({"RENAME"}));
    fresh.console.MoveCursor(19, 1);
    // Called directly and not through Run, so a RunError would fail the test instead of becoming a
    // code.
    RunAfterSteps(fresh.run);
    // Each file holds its own name, so a rename that went ahead over an existing target would show
    // in the content.
    for (const std::string& file : c.files) EXPECT_EQ(ReadFile(file), file);
    EXPECT_EQ(ScreenRow(ScreenAsText(fresh.console.screen()), 19), c.reason);
    // The cursor goes back, so the next message starts over the reason.
    EXPECT_EQ(fresh.console.screen().row, 19);
    EXPECT_EQ(fresh.console.screen().column, 1);
  }
}

TEST_F(AfterStepsTest, ADiskMediaErrorThatTheTrapLetsThroughEndsTheRun) {
  WriteFile("NODELIST.ZLT", "small");
  WriteFile("ZELTA.CFG", CrLf({"RENAME"}));
  fs.FailOperation("rename", 0, EIO, 0);
  // Unlike EACCES in the test above, EIO is not turned into a message on the screen: it leaves the
  // step as an error, with the small list still under its old name.
  EXPECT_EQ(Run("NODELIST.123"), kDiskMediaError);
  EXPECT_TRUE(FileExists("NODELIST.ZLT"));
}

TEST_F(AfterStepsTest, NamesWithBlanksAndShellCharactersAreRenamedAsTheyStand) {
  struct Case {
    std::string nodelist;
    std::string small_list;  // as the driver created it
    std::string renamed;
  };
  // The file name is put in capitals, but the directory is used as it exists on disk: "SUB
  // DIR/-n.123" leads to "sub dir/-N.123". The small list has ZLT in place of the nodelist's
  // extension.
  const Case cases[] = {
      {"my list.123", "MY LIST.ZLT", "MY LIST.123"},
      {"a;b $(touch x) `touch y` 'q\" &.123", "A;B $(TOUCH X) `TOUCH Y` 'Q\" &.ZLT",
       "A;B $(TOUCH X) `TOUCH Y` 'Q\" &.123"},
      {"sub dir/nodelist.123", "sub dir/NODELIST.ZLT", "sub dir/NODELIST.123"},
      {"SUB DIR/-n.123", "sub dir/-N.ZLT", "sub dir/-N.123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nodelist);
    ScratchDirectory scratch;
    std::filesystem::create_directory("sub dir");
    WriteFile(c.small_list, "small");
    WriteFile("ZELTA.CFG", CrLf({"RENAME"}));
    RunParts<FaultFileSystem, SnapshotRunner> fresh;
    fresh.run.nodelist_name = c.nodelist;
    RunAfterSteps(fresh.run);
    EXPECT_EQ(ReadFile(c.renamed), "small");
    EXPECT_FALSE(FileExists(c.small_list));
    // If a shell had read the second name, its "touch" parts would have created these files;
    // capitals are checked too because the name is upper-cased.
    EXPECT_FALSE(FileExists("x") || FileExists("X") || FileExists("y") || FileExists("Y"));
  }
}

// A command that ended otherwise than with status 0, an interpreter that could not be started and
// a line that names no command: the update goes on with the later lines, shows the first failed
// line once the last has run, and ends with 79; the classic run asks none of this.
TEST_F(AfterStepsTest, InAnUpdateTheFirstFailedShellLineIsShownAndEndsTheRun) {
  std::filesystem::create_directory("tools");
  struct Case {
    const char* name;
    std::vector<std::string> config;
    std::vector<CommandEnded> ends;
    std::string comspec;  // "" leaves COMSPEC unset
    std::string shown;    // the line the update shows after the steps, or "" for none
    size_t started;       // the commands the update started
    int classic_status;   // what the same lines end with in the classic run
  };
  const Case cases[] = {
      {"status 0", {"SHELL true", "SHELL echo"}, {{0, 0}, {0, 0}}, "", "", 2, 0},
      {"status 1",
       {"SHELL cp NODELIST.ZLT /var/spool/mailer/"},
       {{1, 0}},
       "",
       "SHELL cp NODELIST.ZLT /var/spool/mailer/: ended with status 1",
       1,
       0},
      {"a signal",
       {"SHELL sleep 60"},
       {{0, SIGTERM}},
       "",
       "SHELL sleep 60: ended by signal 15",
       1,
       0},
      {"missing interpreter",
       {"SHELL echo hi", "SHELL echo later"},
       {},
       "tools/nosuch",
       "SHELL echo hi: its interpreter tools/nosuch did not start (file not found)",
       0,
       kFileNotFound},
      {"missing interpreter directory",
       {"SHELL echo hi"},
       {},
       "nowhere/sh",
       "SHELL echo hi: its interpreter nowhere/sh did not start (directory not found)",
       0,
       kPathNotFound},
      {"interpreter that is a directory",
       {"SHELL echo hi"},
       {},
       "tools",
       "SHELL echo hi: its interpreter tools did not start (access denied)",
       0,
       kAccessDenied},
      {"exactly SHELL",
       {"shell", "SHELL later"},
       {},
       "",
       "shell: the line names no command",
       1,
       kInvalidArgument},
      {"the first of several failures",
       {"SHELL one", "SHELL two", "SHELL", "SHELL three", "SHELL four"},
       {{0, 0}, {2, 0}, {0, 0}, {0, SIGTERM}},
       "",
       "SHELL two: ended with status 2",
       4,
       kInvalidArgument},
  };
  for (const Case& c : cases) {
    for (bool update : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (update ? ", update" : ", classic"));
      RunParts<FaultFileSystem, SnapshotRunner> fresh;
      fresh.run.after_steps_must_succeed = update;
      fresh.commands.ends = c.ends;
      if (!c.comspec.empty()) setenv("COMSPEC", c.comspec.c_str(), 1);
      WriteFile("ZELTA.CFG", CrLf(c.config));
      fresh.run.nodelist_name = "NODELIST.123";
      int status = 0;
      try {
        RunAfterSteps(fresh.run);
      } catch (const RunError& error) {
        status = error.code();
      } catch (const ProgramEnded& ended) {
        status = ended.exit_status;
      }
      unsetenv("COMSPEC");
      std::string screen = ScreenAsText(fresh.console.screen());
      if (update) {
        EXPECT_EQ(status, c.shown.empty() ? 0 : kAfterStepFailed);
        EXPECT_EQ(screen, c.shown.empty() ? "" : "\n" + c.shown + "\n");
        EXPECT_EQ(fresh.commands.started.size(), c.started);
        EXPECT_FALSE(fresh.channels.IsOpen(kConfigChannel));
      } else {
        EXPECT_EQ(status, c.classic_status);
        EXPECT_EQ(screen, "");
      }
      fresh.channels.CloseAll();
    }
  }
}

// The break key ends the run as the operator's own break would: no later line runs, and nothing
// is shown for the lines that failed before it.
TEST_F(AfterStepsTest, ABreakDuringAnUpdatesCommandIsNoFailedAfterStep) {
  WriteFile("ZELTA.CFG", CrLf({"SHELL exit 1", "SHELL sleep 60", "SHELL later"}));
  run.after_steps_must_succeed = true;
  commands.ends = {{1, 0}};
  commands.break_at = 2;
  run.nodelist_name = "NODELIST.123";
  try {
    RunAfterSteps(run);
    ADD_FAILURE() << "the run went on";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.signal_number, SIGINT);
    EXPECT_EQ(ended.exit_status, 0);
  }
  EXPECT_EQ(commands.started.size(), 2u);
  EXPECT_EQ(ScreenAsText(console.screen()), "");
}

// A disk media error at the interpreter's look-up, which the trap gave up on, is a failure of the
// disk and ends the run as in the classic run, not as a failed after-step.
TEST_F(AfterStepsTest, InAnUpdateADiskMediaErrorAtTheInterpreterStillEndsTheRun) {
  WriteFile("ZELTA.CFG", CrLf({"SHELL echo hi", "SHELL later"}));
  // The interpreter's look-up, counted among the look-ups of a run without the fault.
  size_t lookup = 0;
  {
    RunParts<FaultFileSystem, SnapshotRunner> dry;
    dry.run.nodelist_name = "NODELIST.123";
    RunAfterSteps(dry.run);
    for (const RecordedCall& call : dry.fs.calls()) {
      if (call.operation != "kind") continue;
      if (call.path == "/bin/sh") break;
      ++lookup;
    }
  }
  run.after_steps_must_succeed = true;
  run.nodelist_name = "NODELIST.123";
  fs.FailOperation("kind", lookup, EIO, 0);
  try {
    RunAfterSteps(run);
    ADD_FAILURE() << "no error";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), kDiskMediaError);
    EXPECT_EQ(error.file(), "/bin/sh");
  }
  EXPECT_TRUE(commands.started.empty());
}

}  // namespace
}  // namespace zelta::testing
