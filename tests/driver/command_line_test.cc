// The command tail: the nodelist name as the run takes it.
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

}  // namespace
}  // namespace zelta::testing
