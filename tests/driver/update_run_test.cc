// The update's arguments: "--update NAME" with "--quiet" and "--max-age DAYS" in any order.
#include "driver/update_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelta::testing {
namespace {

// Each row goes through ParseUpdate, which answers a refusal with an empty optional rather than an
// error code.
TEST(UpdateArguments, OptionsInAnyOrderAndMistakesRefused) {
  struct Case {
    std::vector<std::string> arguments;
    // When this is false the fields after it are never compared.
    bool valid;
    std::string name;
    // Rows without "--max-age" expect 14, while an explicit 0 must stay 0 and not turn into that
    // default.
    int max_age;
    bool quiet;
  };
  // The name need not follow "--update" directly, as {"NODELIST", "--update"} shows. A day count
  // is refused for a sign, a trailing letter or sheer size.
  const Case cases[] = {
      {{"--update", "NODELIST"}, true, "NODELIST", 14, false},
      {{"--quiet", "--update", "nodes/FSXNET"}, true, "nodes/FSXNET", 14, true},
      {{"--max-age", "30", "--quiet", "--update", "tqwnet.325"}, true, "tqwnet.325", 30, true},
      {{"--update", "NODELIST", "--max-age", "0"}, true, "NODELIST", 0, false},
      {{"NODELIST", "--update"}, true, "NODELIST", 14, false},
      {{"--update"}, false, "", 0, false},
      {{"--update", "A", "B"}, false, "", 0, false},
      {{"--update", "A", "--max-age"}, false, "", 0, false},
      {{"--update", "A", "--max-age", "-3"}, false, "", 0, false},
      {{"--update", "A", "--max-age", "3d"}, false, "", 0, false},
      {{"--update", "A", "--max-age", "99999999"}, false, "", 0, false},
      {{"--update", "A", "--check"}, false, "", 0, false},
      {{"--update", ""}, false, "", 0, false},
  };
  for (const Case& c : cases) {
    std::optional<UpdateRequest> request = ParseUpdate(c.arguments);
    // A mismatch ends the whole test, so later rows and the checks after the loop don't run.
    // back() needs every row to hold an argument.
    ASSERT_EQ(request.has_value(), c.valid) << c.arguments.back();
    if (!request) continue;
    EXPECT_EQ(request->name, c.name);
    EXPECT_EQ(request->max_age, c.max_age);
    EXPECT_EQ(request->quiet, c.quiet);
  }
  // Only "--update" makes a run an update: the classic run's names stay as they were.
  EXPECT_TRUE(AsksForUpdate({"--quiet", "--update", "N"}));
  // Neither of the other options is enough, even beside a name.
  EXPECT_FALSE(AsksForUpdate({"--quiet", "NODELIST.351"}));
  EXPECT_FALSE(AsksForUpdate({"--max-age", "3", "NODELIST.351"}));
}

}  // namespace
}  // namespace zelta::testing
