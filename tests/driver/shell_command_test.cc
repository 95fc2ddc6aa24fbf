// RunCommand with the real command runner: what the interpreter is started with, what a failure to
// start it raises, and what the console and the break key are like around it.
#include "driver/shell_command.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "base/run_end.h"
#include "helpers/always_resume.h"
#include "helpers/fault_file_system.h"
#include "helpers/in_process_run.h"
#include "helpers/scratch.h"
#include "host/signals.h"

namespace zelta::testing {
namespace {

// Records what the view is told, with the model's cursor at that moment.
class RecordingView : public ScreenView {
 public:
  void Update(const Screen&, const DirtyRows&) override {}
  void ShowNow(const Screen&) override {}
  void Suspend(const Screen& screen) override { Note("suspend", screen); }
  void Resume(const Screen& screen) override { Note("resume", screen); }
  void Finish(const Screen&, const ProgramEnded&) override {}
  std::vector<std::string> events;

 private:
  void Note(const std::string& what, const Screen& screen) {
    events.push_back(what + " " + std::to_string(screen.row) + "," + std::to_string(screen.column));
  }
};

// Writes an interpreter that records its arguments, one per line in brackets, and one variable of
// its environment.
std::string WriteRecordingInterpreter(const std::string& directory) {
  std::string path = directory + "/record.sh";
  WriteFile(path,
            "#!/bin/sh\n"
            "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done;\n"
            "  printf 'mark=%s\\n' \"$ZELTA_TEST_MARK\"; } >> \"" +
                directory + "/record.txt\"\n");
  chmod(path.c_str(), 0755);
  return path;
}

class RunCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("COMSPEC"); }
  void TearDown() override {
    unsetenv("COMSPEC");
    unsetenv("ZELTA_TEST_MARK");
  }

  ScratchDirectory dir;
  FaultFileSystem fs;
  GuardedFileSystem guarded{fs};
  RecordingView view;
  Console console{view};
  RealCommandRunner commands;

  CommandEnded RunCommand(const std::string& command) {
    return zelta::RunCommand(guarded, commands, console, command);
  }
};

TEST_F(RunCommandTest, StartsComspecWithDashCAndTheCommandAndTheRunsEnvironment) {
  std::string interpreter = WriteRecordingInterpreter(dir.path());
  setenv("COMSPEC", ("   " + interpreter).c_str(), 1);  // leading blanks are not part of it
  setenv("ZELTA_TEST_MARK", "inherited", 1);
  RunCommand("echo Two  Words > 'x y' ; $HOME");
  RunCommand("");
  // What the run puts in takes the place of what it inherited.
  zelta::RunCommand(guarded, commands, console, "given", {"ZELTA_TEST_MARK=given by the run"});
  EXPECT_EQ(ReadFile("record.txt"),
            "2\n[-c]\n[echo Two  Words > 'x y' ; $HOME]\nmark=inherited\n"
            "0\nmark=inherited\n"
            "2\n[-c]\n[given]\nmark=given by the run\n");
}

TEST_F(RunCommandTest, WithoutComspecTheShellRunsItAndAFailingCommandIsNoError) {
  RunCommand("echo made > out.txt");
  RunCommand("exit 3");
  RunCommand("no-such-command-anywhere 2>/dev/null");
  EXPECT_EQ(ReadFile("out.txt"), "made\n");
}

// A run that was started with SIGCHLD ignored learns how its commands ended all the same.
TEST_F(RunCommandTest, SaysHowTheInterpreterEnded) {
  struct Case {
    const char* command;
    int exit_status;
    int signal_number;
  };
  const Case cases[] = {
      {"true", 0, 0},
      {"exit 3", 3, 0},
      {"exit 255", 255, 0},
      {"no-such-command-anywhere 2>/dev/null", 127, 0},
      {"kill -TERM $$", 0, SIGTERM},
      {"kill -KILL $$", 0, SIGKILL},
  };
  for (auto child_signal : {SIG_DFL, SIG_IGN}) {
    signal(SIGCHLD, child_signal);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.command) + (child_signal == SIG_IGN ? ", SIGCHLD ignored" : ""));
      CommandEnded ended = RunCommand(c.command);
      EXPECT_EQ(ended.exit_status, c.exit_status);
      EXPECT_EQ(ended.signal_number, c.signal_number);
    }
  }
  signal(SIGCHLD, SIG_DFL);
}

TEST_F(RunCommandTest, AnInterpreterThatCannotBeStartedRaisesItsCode) {
  std::filesystem::create_directory("tools");
  WriteFile("plain.txt", "not a directory");
  // Without an execute bit the file cannot be started, not even by root.
  WriteFile("tools/script.sh", "#!/bin/sh\necho started > started.txt\n");
  chmod("tools/script.sh", 0644);
  struct Case {
    std::string comspec;
    int code;
  };
  const Case cases[] = {
      {dir.path() + "/tools/missing", kFileNotFound},
      {"", kFileNotFound},
      {dir.path() + "/nowhere/sh", kPathNotFound},
      {dir.path() + "/plain.txt/sh", kPathNotFound},
      {dir.path() + "/tools", kAccessDenied},
      {dir.path() + "/tools/script.sh", kAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comspec);
    setenv("COMSPEC", c.comspec.c_str(), 1);
    view.events.clear();
    try {
      RunCommand("echo never");
      ADD_FAILURE() << "no error";
    } catch (const RunError& error) {
      EXPECT_EQ(error.code(), c.code);
    }
    // The cursor is hidden again even though nothing ran.
    EXPECT_EQ(view.events, (std::vector<std::string>{"suspend 1,1", "resume 1,1"}));
  }
  EXPECT_FALSE(FileExists("started.txt"));
}

TEST_F(RunCommandTest, TheStartIsAHostCallThatTheTrapCanRetry) {
  AlwaysResume trap;
  guarded.Arm(trap);
  fs.FailOperation("kind", 0, EIO);
  RunCommand("echo once >> out.txt");
  EXPECT_EQ(fs.faults_injected(), 1u);
  EXPECT_EQ(ReadFile("out.txt"), "once\n");
}

TEST_F(RunCommandTest, TheNextTextLandsWhereTheCursorStoodBeforeTheCommand) {
  console.MoveCursor(5, 10);
  RunCommand("true");
  console.PrintText("Next");
  EXPECT_EQ(view.events, (std::vector<std::string>{"suspend 5,10", "resume 5,10"}));
  std::string row(reinterpret_cast<const char*>(console.screen().cells[4].data()), 13);
  EXPECT_EQ(row, "         Next");
}

// What a command did to the files is seen by the next look-up of a name that was resolved before
// it, though no call of the run's own changed them.
TEST_F(RunCommandTest, NamesAreLookedUpAgainAfterACommand) {
  WriteFile("nodelist.123", "x");
  EXPECT_EQ(guarded.names().Resolve("NODELIST.123"), "nodelist.123");
  EXPECT_EQ(guarded.names().Resolve("NODELIST.ZLT"), "NODELIST.ZLT");
  RunCommand("mv nodelist.123 NodeList.123 && echo x > nodelist.zlt");
  EXPECT_EQ(guarded.names().Resolve("NODELIST.123"), "NodeList.123");
  EXPECT_EQ(guarded.names().Resolve("NODELIST.ZLT"), "nodelist.zlt");
}

TEST_F(RunCommandTest, TheBreakKeyBelongsToTheCommandWhileItRuns) {
  InstallSignalHandlers();
  // The command sends SIGINT to zelta, which must let it pass, and then to itself, which must end
  // it before the second file is written; a command the break key ended ends the run by a break.
  std::optional<ProgramEnded> ended;
  try {
    RunCommand("kill -INT $PPID; echo zelta > zelta.txt; kill -INT $$; echo command > command.txt");
  } catch (const ProgramEnded& end) {
    ended = end;
  }
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->signal_number, SIGINT);
  EXPECT_EQ(PendingSignal(), 0);
  EXPECT_TRUE(FileExists("zelta.txt"));
  EXPECT_FALSE(FileExists("command.txt"));
  // So does one the quit key ended; one that ends by its own choice or by another signal does not.
  EXPECT_THROW(RunCommand("kill -QUIT $$"), ProgramEnded);
  RunCommand("kill -TERM $$");
  RunCommand("exit 130");
  // Afterwards a break is zelta's again.
  raise(SIGINT);
  EXPECT_EQ(PendingSignal(), SIGINT);
  ClearPendingSignal();
  // A run started with the break key ignored, in the background of a script, passes that on.
  signal(SIGINT, SIG_IGN);
  RunCommand("kill -INT $$; echo ignored > ignored.txt");
  EXPECT_TRUE(FileExists("ignored.txt"));
  signal(SIGINT, SIG_DFL);
}

}  // namespace
}  // namespace zelta::testing
