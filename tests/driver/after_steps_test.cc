// RunAfterSteps in a scratch directory: the directives in file order, what DELETE OLD and RENAME
// leave on disk, and the commands handed to the interpreter, with the files present at that time.
#include "driver/after_steps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "driver/shell_command.h"
#include "helpers/fault_file_system.h"
#include "helpers/in_process_run.h"
#include "helpers/scratch.h"
#include "settings/config_file.h"

namespace zelta::testing {
namespace {

// Pairs the arguments of one command with the directory's file names at that moment, which shows
// what the directives before it had already done.
struct Snapshot {
  std::vector<std::string> arguments;
  std::set<std::string> files;
};

// Records each command with the files of the directory at the moment it would run.
class SnapshotRunner : public CommandRunner {
 public:
  // Nothing is executed here, so the commands themselves change no file. The directory has to be
  // read during the call, since later directives delete and rename files.
  void Start(const std::string& program, const std::vector<std::string>& arguments) override {
    programs.push_back(program);
    started.push_back({arguments, Files()});
  }
  // A sorted set makes the comparison independent of the order in which the directory iterator
  // gives the entries.
  static std::set<std::string> Files() {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      files.insert(entry.path().filename().string());
    }
    return files;
  }
  std::vector<std::string> programs;
  // Each call to Start adds one entry here and one to programs, so equal indexes belong to the
  // same command until one of the two is cleared alone.
  std::vector<Snapshot> started;
};

class AfterStepsTest : public ::testing::Test, public RunParts<FaultFileSystem, SnapshotRunner> {
 protected:
  // The tests expect "/bin/sh" with "-c", which holds for a run without COMSPEC; a value inherited
  // from the environment must not decide the result.
  void SetUp() override { unsetenv("COMSPEC"); }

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

}  // namespace
}  // namespace zelta::testing
