// The command line: the nodelist name as the run takes it, and what each option asks for.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelta::testing {
namespace {

// Lays the arguments out as main() gets them, with the program's name in front, so the tail starts
// at index 1. The vector is taken by value, so the inserted name stays out of the caller's list.
// No null pointer closes the array, unlike a real argv: the count passed is the only bound on
// reading it.
Text TailOf(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "zelta");
  return CommandTail(static_cast<int>(arguments.size()), arguments.data());
}

// Pins down the string that the parsing cases below compare as a nodelist name: the arguments
// joined by one blank each, with the blanks at the front taken off and those at the end kept.
TEST(CommandTail, JoinsArgumentsAndDropsLeadingBlanksOnly) {
  EXPECT_EQ(TailOf({}), "");
  EXPECT_EQ(TailOf({"nodelist.123"}), "nodelist.123");
  EXPECT_EQ(TailOf({"   nodelist.123  "}), "nodelist.123  ");
  EXPECT_EQ(TailOf({"NODE", "LIST.123"}), "NODE LIST.123");
  // The empty argument and the blank that would join it to "x" leave nothing at the front: the
  // tail is "x", not " x".
  EXPECT_EQ(TailOf({"", "x"}), "x");
  // Only blanks are dropped at the front; a tab stays part of the name.
  EXPECT_EQ(TailOf({"\tx"}), "\tx");
  // A tail longer than 127 characters is cut, not refused: of these 200, the first 127 remain.
  std::string long_name(200, 'n');
  EXPECT_EQ(TailOf({long_name.c_str()}), std::string(127, 'n'));
}

// Builds the same argument array as TailOf, with "zelta" in front, but runs the whole parser on
// it. A test row is copied, so it can still be printed as typed after the call.
Options Parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "zelta");
  return ParseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

TEST(ParseCommandLine, EachOptionCountsOnlyWhereTheClassicRunTookIt) {
  struct Case {
    std::vector<const char*> arguments;
    Mode mode;
    bool quiet;
    // Filled only in the small-list rows; in every other mode the parser must leave the name
    // empty.
    Text nodelist_name;
    std::vector<std::string> check_files;
  };
  // "--help" is matched after the leading blanks are gone, so " --help" still asks for help.
  // "--quiet" is matched on the argument as typed, so " --quiet" is no option and ends up in the
  // name, without its blank.
  const Case cases[] = {
      {{"NODELIST.123"}, Mode::kSmallList, false, "NODELIST.123", {}},
      {{"NODE", "LIST.123 "}, Mode::kSmallList, false, "NODE LIST.123 ", {}},
      {{}, Mode::kNoNodelist, false, "", {}},
      {{"  "}, Mode::kNoNodelist, false, "", {}},
      {{"--help"}, Mode::kHelp, false, "", {}},
      {{"-h"}, Mode::kHelp, false, "", {}},
      {{" --help"}, Mode::kHelp, false, "", {}},
      {{"--version"}, Mode::kVersion, false, "", {}},
      // An option is the whole command tail or nothing: with more after it, it is a name.
      {{"--help", "NODELIST.123"}, Mode::kSmallList, false, "--help NODELIST.123", {}},
      {{"--version", "x"}, Mode::kSmallList, false, "--version x", {}},
      {{"--HELP"}, Mode::kSmallList, false, "--HELP", {}},
      // "--quiet" is an option only as the first argument; the rest is read as without it.
      {{"--quiet", "NODELIST.123"}, Mode::kSmallList, true, "NODELIST.123", {}},
      {{"--quiet"}, Mode::kNoNodelist, true, "", {}},
      {{"--quiet", "--help"}, Mode::kHelp, true, "", {}},
      {{"--quiet", "--version"}, Mode::kVersion, true, "", {}},
      {{"--quiet", "--quiet"}, Mode::kSmallList, true, "--quiet", {}},
      {{"NODELIST.123", "--quiet"}, Mode::kSmallList, false, "NODELIST.123 --quiet", {}},
      {{" --quiet", "NODELIST.123"}, Mode::kSmallList, false, "--quiet NODELIST.123", {}},
      // "--check" too, and it takes every argument after it as a file, options included.
      {{"--check"}, Mode::kCheckUsage, false, "", {}},
      {{"--check", "NODELIST.123"}, Mode::kCheck, false, "", {"NODELIST.123"}},
      {{"--check", "A", "--quiet", ""}, Mode::kCheck, false, "", {"A", "--quiet", ""}},
      // "--quiet" before it combines with it, as with every other mode.
      {{"--quiet", "--check", "A", "B"}, Mode::kCheck, true, "", {"A", "B"}},
      {{"--quiet", "--check"}, Mode::kCheckUsage, true, "", {}},
      {{"--quiet", "--quiet", "--check", "A"}, Mode::kSmallList, true, "--quiet --check A", {}},
      {{"--check", "--quiet", "A"}, Mode::kCheck, false, "", {"--quiet", "A"}},
      {{"NODELIST.123", "--check"}, Mode::kSmallList, false, "NODELIST.123 --check", {}},
  };
  for (const Case& c : cases) {
    // Each argument is put in brackets, so that a failing row shows where one ends: "NODE" and
    // "LIST.123 " print as [NODE] [LIST.123 ], with the trailing blank visible, and an empty
    // argument prints as [].
    std::string typed;
    for (const char* argument : c.arguments) typed += std::string(" [") + argument + "]";
    SCOPED_TRACE(typed);
    Options options = Parse(c.arguments);
    EXPECT_EQ(options.mode, c.mode);
    EXPECT_EQ(options.quiet, c.quiet);
    EXPECT_EQ(options.nodelist_name, c.nodelist_name);
    // Compared in every row, so a mode other than the check must leave the file list empty.
    EXPECT_EQ(options.check_files, c.check_files);
  }
}

// Once "--update" stands anywhere among the arguments, the others are read as options with values
// and exactly one name, and anything left over or malformed gives the usage mode instead of
// becoming part of a name.
TEST(ParseCommandLine, AnUpdateTakesItsOptionsInAnyOrder) {
  struct Case {
    std::vector<const char*> arguments;
    Mode mode;
    std::string name;
    // Rows without "--max-age" expect 14, the default.
    int max_age;
    bool quiet;
    // The default wait. Being last and initialized here, it can be left out of the rows that give
    // no "--wait".
    int wait_seconds = 900;
  };
  // A wait may be 0 to 86400: both ends are accepted, while -1 and 86401 are refused. A number
  // with a unit, such as "3d" or "15m", is refused as a whole, not read up to the letter. An empty
  // name counts as none.
  const Case cases[] = {
      {{"--update", "NODELIST"}, Mode::kUpdate, "NODELIST", 14, false},
      {{"--quiet", "--update", "nodes/FSXNET"}, Mode::kUpdate, "nodes/FSXNET", 14, true},
      {{"--max-age", "30", "--quiet", "--update", "tqwnet.325"},
       Mode::kUpdate,
       "tqwnet.325",
       30,
       true},
      {{"--update", "NODELIST", "--max-age", "0"}, Mode::kUpdate, "NODELIST", 0, false},
      {{"NODELIST", "--update"}, Mode::kUpdate, "NODELIST", 14, false},
      {{"--wait", "0", "--update", "A"}, Mode::kUpdate, "A", 14, false, 0},
      {{"--update", "A", "--wait", "86400", "--max-age", "3"}, Mode::kUpdate, "A", 3, false, 86400},
      {{"--update"}, Mode::kUpdateUsage, "", 14, false},
      {{"--update", "A", "B"}, Mode::kUpdateUsage, "A", 14, false},
      {{"--update", "A", "--max-age"}, Mode::kUpdateUsage, "A", 14, false},
      {{"--update", "A", "--max-age", "-3"}, Mode::kUpdateUsage, "A", 14, false},
      {{"--update", "A", "--max-age", "3d"}, Mode::kUpdateUsage, "A", 14, false},
      {{"--update", "A", "--max-age", "99999999"}, Mode::kUpdateUsage, "A", 14, false},
      {{"--update", "A", "--wait"}, Mode::kUpdateUsage, "A", 14, false},
      {{"--update", "A", "--wait", "-1"}, Mode::kUpdateUsage, "A", 14, false},
      {{"--update", "A", "--wait", "15m"}, Mode::kUpdateUsage, "A", 14, false},
      {{"--update", "A", "--wait", "86401"}, Mode::kUpdateUsage, "A", 14, false},
      {{"--update", "--wait", "A"}, Mode::kUpdateUsage, "", 14, false},
      {{"--update", "A", "--check"}, Mode::kUpdateUsage, "A", 14, false},
      {{"--update", ""}, Mode::kUpdateUsage, "", 14, false},
  };
  for (const Case& c : cases) {
    Options options = Parse(c.arguments);
    EXPECT_EQ(options.mode, c.mode) << c.arguments.back();
    // In the usage rows only the mode is compared; their name, age and wait are placeholders that
    // no check reads.
    if (c.mode != Mode::kUpdate) continue;
    EXPECT_EQ(options.update_name, c.name);
    EXPECT_EQ(options.max_age, c.max_age);
    EXPECT_EQ(options.quiet, c.quiet);
    EXPECT_EQ(options.wait_seconds, c.wait_seconds);
  }
  // Without "--update" the classic line is read as it always was.
  Options classic = Parse({"--quiet", "--max-age", "3", "NODELIST.351"});
  EXPECT_EQ(classic.mode, Mode::kSmallList);
  // "--quiet" is still taken off the front, but "--max-age" and its 3 are joined into the name,
  // since no "--update" makes them options.
  EXPECT_EQ(classic.nodelist_name, "--max-age 3 NODELIST.351");
  EXPECT_EQ(Parse({"--wait", "5", "NODELIST.351"}).nodelist_name, "--wait 5 NODELIST.351");
}

// "--dry-run" belongs to the update; "--report" to both runs, where the classic line takes it
// first or right after "--quiet". Elsewhere on a classic line they are part of the name, as always.
TEST(ParseCommandLine, DryRunAndReportAreOptionsOfTheirRuns) {
  struct Case {
    std::vector<const char*> arguments;
    Mode mode;
    bool dry_run;
    bool report;
    // Holds the update's name or the nodelist name, depending on the row's mode.
    std::string name;
  };
  // The order matters only on the classic line. "--quiet --report NODELIST.351" leaves just the
  // list's name, while "--report --quiet NODELIST.351" stops taking options after the first and
  // keeps "--quiet" in the name. A lone "--report" names no nodelist and leaves the report off.
  const Case cases[] = {
      {{"--update", "NODELIST", "--dry-run"}, Mode::kUpdate, true, false, "NODELIST"},
      {{"--report", "--quiet", "--update", "tqwnet", "--dry-run"},
       Mode::kUpdate,
       true,
       true,
       "tqwnet"},
      {{"--report", "NODELIST.351"}, Mode::kSmallList, false, true, "NODELIST.351"},
      {{"--quiet", "--report", "NODELIST.351"}, Mode::kSmallList, false, true, "NODELIST.351"},
      {{"--report", "--quiet", "NODELIST.351"},
       Mode::kSmallList,
       false,
       true,
       "--quiet NODELIST.351"},
      {{"--dry-run", "NODELIST.351"}, Mode::kSmallList, false, false, "--dry-run NODELIST.351"},
      {{"NODELIST.351", "--report"}, Mode::kSmallList, false, false, "NODELIST.351 --report"},
      {{"--report"}, Mode::kNoNodelist, false, false, ""},
  };
  for (const Case& c : cases) {
    Options options = Parse(c.arguments);
    SCOPED_TRACE(c.arguments.front());
    EXPECT_EQ(options.mode, c.mode);
    EXPECT_EQ(options.dry_run, c.dry_run);
    EXPECT_EQ(options.report, c.report);
    // The row's expected mode, not the parsed one, picks which of the two name fields is compared.
    EXPECT_EQ(c.mode == Mode::kUpdate ? options.update_name : options.nodelist_name, c.name);
  }
}

}  // namespace
}  // namespace zelta::testing
