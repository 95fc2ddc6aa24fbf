// The steps after the pass as the operator meets them: the binary run in a fresh directory with
// DELETE OLD, RENAME and SHELL lines, and the ways they end a run, the classic one and an update.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <set>

#include "helpers/binary_run.h"
#include "helpers/scratch.h"
#include "helpers/tiny_list.h"

namespace zelta::testing {
namespace {

// The success tests look for this on screen row 17, while the failure test requires it to be
// absent from the whole output. It must match the program's text exactly, or that absence check
// would pass without proving anything.
const char kComplete[] = "Processing Complete. No Errors.";

// Names keep their letter case and the tests compare the whole set, so a leftover file fails them
// just as a missing one does.
std::set<std::string> FileNames() {
  std::set<std::string> names;
  for (const auto& [name, bytes] : DirectoryContents(".")) names.insert(name);
  return names;
}

TEST(AfterStepsEndToEnd, TheSmallListTakesTheNodelistsNameAndTheCommandsRun) {
  ScratchDirectory dir;
  WriteFile("nodelist.123", CrLf({";A First line", ";S"}));
  // The last directive has a trailing blank and the run still ends with 0; a bare "SHELL" ends
  // with 5 in the failure test below.
  WriteFile("ZELTA.CFG", CrLf({"DELETE OLD", "RENAME", "Shell echo Done > done.txt",
                               "shell echo From the command", "SHELL "}));
  BinaryResult result = RunZelta(dir.path(), {"nodelist.123"}, {{"COMSPEC", ""}});
  EXPECT_EQ(result.exit_status, 0);
  // With standard output not a terminal, what a command writes comes before the screen text.
  const std::string command_output = "From the command\n";
  // Fatal on purpose: on output shorter than these 17 bytes, the substr below would throw.
  ASSERT_EQ(result.output.substr(0, command_output.size()), command_output);
  EXPECT_EQ(ScreenRow(result.output.substr(command_output.size()), 17), kComplete);
  // The lower-case nodelist is gone and the small list holds its name in capitals.
  EXPECT_EQ(FileNames(), (std::set<std::string>{"NODELIST.123", "ZELTA.CFG", "done.txt"}));
  EXPECT_EQ(ReadFile("done.txt"), "Done\n");
  std::string small = ReadFile("NODELIST.123");
  // The header keeps the name as typed on the command line. Only its start and end are compared,
  // because the time of the run stands between them.
  EXPECT_EQ(small.substr(0, 16), ";A nodelist.123 ");
  EXPECT_TRUE(small.ends_with("Compiled by ZELTA.\r\n;A First line\r\n")) << small;
}

TEST(AfterStepsEndToEnd, WithANodediffTheNewNodelistIsDeletedAndRenamedOver) {
  ScratchDirectory dir;
  WriteFile("NODELIST.123", CrLf({";A Old first line", ";S"}));
  // D1 drops the old first line, A1 adds the line after it and C1 copies ";S", so the new list is
  // the new first line and ";S".
  WriteFile("NODEDIFF.130", CrLf({";A Old first line", "D1", "A1", ";A New first line", "C1"}));
  WriteFile("ZELTA.CFG", CrLf({"APPLY DIFF", "DELETE OLD", "RENAME"}));
  BinaryResult result = RunZelta(dir.path(), {"NODELIST.123"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(ScreenRow(result.output, 17), kComplete);
  // NODELIST.130 is now the small list: DELETE OLD removed the list the nodediff made, not the one
  // named on the command line.
  EXPECT_EQ(FileNames(),
            (std::set<std::string>{"NODEDIFF.130", "NODELIST.123", "NODELIST.130", "ZELTA.CFG"}));
  EXPECT_EQ(ReadFile("NODELIST.123"), CrLf({";A Old first line", ";S"}));
  std::string small = ReadFile("NODELIST.130");
  EXPECT_EQ(small.substr(0, 16), ";A NODELIST.130 ");
  EXPECT_TRUE(small.ends_with("Compiled by ZELTA.\r\n;A New first line\r\n")) << small;
}

// A SHELL command knows the run: the list it ends with, after a nodediff the new one, the small
// list and the day, so that a delivery can give the small list the day's name; in both modes.
TEST(AfterStepsEndToEnd, ACommandIsToldTheListTheSmallListAndTheDay) {
  const std::vector<std::string> steps = {
      "SHELL printf '%s %s %s\\n' \"$ZELTA_LIST\" \"$ZELTA_SMALL\" \"$ZELTA_DAY\" > told.txt",
      "SHELL cp \"$ZELTA_SMALL\" mailer/\"$ZELTA_LIST\""};
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::vector<std::string> arguments;
    std::string told;
    std::string delivered;
  };
  const std::string list = TinyList("December 18, 2026", 352);
  const std::string next = TinyList("December 25, 2026", 359);
  auto header = [](const std::string& of) { return of.substr(0, of.find("\r\n")); };
  const Case cases[] = {
      {"the classic run",
       {{"nodelist.123", CrLf({";A Old first line", ";S"})},
        {"NODEDIFF.130", CrLf({";A Old first line", "D1", "A1", ";A New first line", "C1"})},
        {"ZELTA.CFG", CrLf({"APPLY DIFF", steps[0], steps[1]})}},
       {"nodelist.123"},
       "NODELIST.130 NODELIST.ZLT 130\n",
       "NODELIST.130"},
      {"an update",
       {{"NODELIST.352", list},
        {"nodediff.359", CrLf({header(list), "D1", "A1", header(next), "C4"})},
        {"ZELTA.CFG", CrLf({steps[0], steps[1]})},
        {"ZELTA.CTL", CrLf({"REGION,13"})}},
       {"--update", "NODELIST", "--max-age", "100000"},
       "NODELIST.359 NODELIST.ZLT 359\n",
       "NODELIST.359"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    for (const auto& [name, bytes] : c.files) WriteFile(name, bytes);
    std::filesystem::create_directory("mailer");
    // A value the run inherits is not what a command is told.
    BinaryResult result =
        RunZelta(dir.path(), c.arguments, {{"COMSPEC", ""}, {"ZELTA_DAY", "999"}});
    EXPECT_EQ(result.exit_status, 0) << result.output;
    EXPECT_EQ(ReadFile("told.txt"), c.told);
    EXPECT_EQ(ReadFile("mailer/" + c.delivered), ReadFile("NODELIST.ZLT"));
  }
}

TEST(AfterStepsEndToEnd, FailuresEndTheRunThroughTheTrapWithoutTheFinalMessage) {
  const std::string missing =
      "\nA required file was not found in current directory. Ensure\n\n"
      "this program and the nodelist are in the same directory.\n";
  auto untrapped = [](const std::string& code) {
    return "\nAn untrapped error has been encountered. Please report the\n"
           "circumstances so that it may be fixed. Err#= " +
           code + "\n";
  };
  struct Case {
    const char* name;
    std::vector<std::string> config;
    std::string comspec;  // relative to the scratch directory; "" leaves COMSPEC unset
    int exit_status;
    std::string last_rows;
    // The file the trap names last: the pattern DELETE OLD was given, the interpreter SHELL was.
    bool names_the_nodelist;
  };
  // The second DELETE OLD fails because the first already removed the nodelist. A missing
  // interpreter gives 53 if its directory exists, 76 if not.
  const Case cases[] = {
      {"exactly SHELL", {"SHELL"}, "", 5, untrapped("5"), false},
      {"second DELETE OLD", {"DELETE OLD", "DELETE OLD"}, "", 53, missing, true},
      {"missing interpreter", {"SHELL echo hi"}, "/no-such-shell", 53, missing, false},
      {"missing interpreter directory",
       {"SHELL echo hi"},
       "/no/such/sh",
       76,
       untrapped("76"),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteFile("NODELIST.123", CrLf({";A First line"}));
    WriteFile("ZELTA.CFG", CrLf(c.config));
    // An empty value must stay empty; with the path prefixed, COMSPEC would name the scratch
    // directory itself.
    std::string comspec = c.comspec.empty() ? "" : dir.path() + c.comspec;
    BinaryResult result = RunZelta(dir.path(), {"NODELIST.123"}, {{"COMSPEC", comspec}});
    EXPECT_EQ(result.exit_status, c.exit_status);
    std::string last_rows = c.last_rows;
    if (c.names_the_nodelist) last_rows += "File: NODELIST.123\n";
    if (!comspec.empty()) last_rows += "File: " + comspec + "\n";
    // Guards the unsigned subtraction below, which would wrap round on shorter output.
    ASSERT_GE(result.output.size(), last_rows.size());
    EXPECT_EQ(result.output.substr(result.output.size() - last_rows.size()), last_rows);
    EXPECT_EQ(result.output.find(kComplete), std::string::npos);
  }
}

// Under cron nobody watches the commands: a delivery that fails ends the update with 79 and a
// screen that names the line, while the later lines still run; the break key stops it at once.
TEST(AfterStepsEndToEnd, AnUpdatesFailedShellLineEndsItWith79AndNamesTheLine) {
  const std::string deliver = "SHELL cp NODELIST.ZLT mailer/";
  struct Case {
    const char* name;
    std::string line;
    bool mailer_made;
    int exit_status;
    int signal_number;
    std::string shown;  // the screen's last line, or "" for a screen that --quiet leaves unshown
  };
  const Case cases[] = {
      {"into a directory not yet made", deliver, false, 79, 0, deliver + ": ended with status 1"},
      {"delivered", deliver, true, 0, 0, ""},
      {"ended by a signal", "SHELL kill -TERM $$", false, 79, 0,
       "SHELL kill -TERM $$: ended by signal 15"},
      {"ended by the break key", "SHELL kill -INT $$", false, -1, SIGINT, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", CrLf({c.line, "SHELL echo later > later.txt"}));
    WriteFile("ZELTA.CTL", CrLf({"REGION,13"}));
    WriteFile("NODELIST.352", TinyList("December 18, 2026", 352));
    if (c.mailer_made) std::filesystem::create_directory("mailer");
    BinaryResult result = RunZelta(
        dir.path(), {"--quiet", "--update", "NODELIST", "--max-age", "100000"}, {{"COMSPEC", ""}});
    EXPECT_EQ(result.exit_status, c.exit_status) << result.output;
    EXPECT_EQ(result.signal_number, c.signal_number);
    EXPECT_EQ(result.output.find(kComplete), std::string::npos);
    if (c.shown.empty()) {
      EXPECT_EQ(result.output.find(": ended "), std::string::npos) << result.output;
    } else {
      EXPECT_TRUE(result.output.ends_with("\n" + c.shown + "\n")) << result.output;
    }
    // Only the break key keeps the later line from running.
    EXPECT_EQ(FileExists("later.txt"), c.signal_number == 0);
    EXPECT_EQ(FileExists("mailer/NODELIST.ZLT"), c.mailer_made);
  }
}

}  // namespace
}  // namespace zelta::testing
