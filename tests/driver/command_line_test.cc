// The command line: the nodelist name as the run takes it, and what each option asks for.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelta::testing {
namespace {

Text TailOf(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "zelta");
  return CommandTail(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandTail, JoinsArgumentsAndDropsLeadingBlanksOnly) {
  EXPECT_EQ(TailOf({}), "");
  EXPECT_EQ(TailOf({"nodelist.123"}), "nodelist.123");
  EXPECT_EQ(TailOf({"   nodelist.123  "}), "nodelist.123  ");
  EXPECT_EQ(TailOf({"NODE", "LIST.123"}), "NODE LIST.123");
  EXPECT_EQ(TailOf({"", "x"}), "x");
  EXPECT_EQ(TailOf({"\tx"}), "\tx");
  std::string long_name(200, 'n');
  EXPECT_EQ(TailOf({long_name.c_str()}), std::string(127, 'n'));
}

Options Parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "zelta");
  return ParseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

TEST(ParseCommandLine, EachOptionCountsOnlyWhereTheClassicRunTookIt) {
  struct Case {
    std::vector<const char*> arguments;
    Mode mode;
    bool quiet;
    Text nodelist_name;
    std::vector<std::string> check_files;
  };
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
      {{"--quiet", "--check", "A"}, Mode::kSmallList, true, "--check A", {}},
      {{"NODELIST.123", "--check"}, Mode::kSmallList, false, "NODELIST.123 --check", {}},
  };
  for (const Case& c : cases) {
    std::string typed;
    for (const char* argument : c.arguments) typed += std::string(" [") + argument + "]";
    SCOPED_TRACE(typed);
    Options options = Parse(c.arguments);
    EXPECT_EQ(options.mode, c.mode);
    EXPECT_EQ(options.quiet, c.quiet);
    EXPECT_EQ(options.nodelist_name, c.nodelist_name);
    EXPECT_EQ(options.check_files, c.check_files);
  }
}

}  // namespace
}  // namespace zelta::testing
