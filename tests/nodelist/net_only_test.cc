// The net-only list: which lines of the nodelist it keeps for a net number line, and that it ends
// the run before the pass and the after-steps.
#include "nodelist/net_only.h"

#include <gtest/gtest.h>

#include "helpers/in_process_run.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

// Runs the whole program on a small nodelist with MYNET in its configuration and compares the
// net-only list it writes. RunNetOnly sets up the files in a scratch directory, runs, and hands
// back a NetRun for the tests to examine. The tests refer to this list by position, so inserting
// or moving a line shifts their numbers; its mixed-case keywords and the nets 26, 260 and 2600 are
// there for the matching cases.
const std::vector<std::string> kNodelist = {
    ";A nodelist",               // 1
    "Zone,1,North_America,...",  // 2
    "Region,10,West,...",        // 3
    "Host,102,Net_102,...",      // 4
    ",1,Node,...",               // 5
    "Host,260,Net_260,...",      // 6
    ";S Net 260 note",           // 7
    ",1,Node,...",               // 8
    ",2,Node,...",               // 9
    "HOST,261,Net_261,...",      // 10
    ",1,Node_261,...",           // 11
    "region,20,East,...",        // 12
    "Host,26,Net_26,...",        // 13
    ",1,Node_26,...",            // 14
    "zone,2,Europe,...",         // 15
    "host,2600,Net_2600,...",    // 16
    ",1,Last_node,...",          // 17
};

// Holds copies of the results, because the scratch directory and the program run are locals of
// RunNetOnly. When named is false, written stays empty.
struct NetRun {
  ProgramEnded ended;
  bool named = false;                // whether the small list took its name
  std::vector<std::string> written;  // the small list after its header line
  std::string screen;
  size_t commands_started = 0;
};

NetRun RunNetOnly(const std::vector<std::string>& config, const std::vector<std::string>& nodelist,
                  const std::vector<std::string>& selection = {}) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", CrLf(config));
  WriteFile("ZELTA.CTL", CrLf(selection));
  // The end mark follows the last line, so a net that runs to the nodelist's end must stop before
  // it without losing that line.
  WriteFile("NODELIST.123", CrLf(nodelist) + "\x1A");
  InProcessRun zelta;
  NetRun run;
  run.ended = zelta.Run("NODELIST.123");
  run.named = FileExists("NODELIST.ZLT");
  if (run.named) {
    std::vector<std::string> lines = SplitCrLf(ReadFile("NODELIST.ZLT"));
    // The header is checked here for each run that produces a list, then left out of written, so
    // the tests compare nodelist lines only.
    EXPECT_EQ(lines.at(0) + "\r\n", FixedHeader("NODELIST.123"));
    run.written.assign(lines.begin() + 1, lines.end());
  }
  run.screen = zelta.ScreenText();
  run.commands_started = zelta.commands.started.size();
  EXPECT_TRUE(FileExists("NODELIST.123"));
  return run;
}

TEST(ExtractMyNet, WorkedExample) {
  NetRun run = RunNetOnly({"MYNET", "260"}, kNodelist);
  EXPECT_EQ(run.ended.exit_status, 0);
  EXPECT_EQ(run.written, (std::vector<std::string>{kNodelist[0], kNodelist[5], kNodelist[6],
                                                   kNodelist[7], kNodelist[8]}));
  std::vector<std::string> rows = ScreenRows(run.screen);
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 3, rows.end()),
            (std::vector<std::string>{"Checking .CFG", "Generating Net Only Nodelist",
                                      "Processing Complete. No Errors."}));
}

// Each case names the nodelist lines (numbered from 1) written after the first one.
TEST(ExtractMyNet, KeepsTheFirstMatchingHostLineAndItsNet) {
  struct Case {
    const char* name;
    std::vector<std::string> config;
    std::vector<int> written;
  };
  const Case cases[] = {
      {"small letters", {"mynet", "260"}, {6, 7, 8, 9}},
      {"the key is a prefix: the first host line in the list wins", {"MYNET", "26"}, {6, 7, 8, 9}},
      {"a trailing comma takes the net alone", {"MYNET", "26,"}, {13, 14}},
      {"host lines and section lines in any case", {"MYNET", "261"}, {10, 11}},
      {"the net at the nodelist's end keeps its last line", {"MYNET", "2600"}, {16, 17}},
      {"an empty number line finds the first host line", {"MYNET", ""}, {4, 5}},
      {"a leading blank matches nothing", {"MYNET", " 260"}, {}},
      {"a trailing blank matches nothing", {"MYNET", "260 "}, {}},
      {"no such net", {"MYNET", "999"}, {}},
      {"the first MYNET counts", {"; mine", "MYNET", "102", "MYNET", "260"}, {4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetRun run = RunNetOnly(c.config, kNodelist);
    EXPECT_EQ(run.ended.exit_status, 0);
    std::vector<std::string> expected = {kNodelist[0]};
    // Numbers count from 1 and the vector from 0: 6 fetches kNodelist.at(5), the Host,260 line. An
    // empty set leaves just the first line expected, and the run still has to report no errors.
    for (int number : c.written) expected.push_back(kNodelist.at(number - 1));
    EXPECT_EQ(run.written, expected);
    EXPECT_EQ(ScreenRows(run.screen).back(), "Processing Complete. No Errors.");
  }
}

// No node follows the host line, so the end of the input has to close the net.
TEST(ExtractMyNet, AHostLineThatEndsTheNodelistIsWritten) {
  NetRun run = RunNetOnly({"MYNET", "260"}, {";A nodelist", "Zone,1", "Host,260,Net_260"});
  EXPECT_EQ(run.written, (std::vector<std::string>{";A nodelist", "Host,260,Net_260"}));
}

// None of the pass's directives and none of the after-steps act once the net-only list is written.
TEST(ExtractMyNet, ThePassAndTheAfterStepsDoNotRun) {
  // MYNET and its number stand last, so the other directives are all read before it. The selection
  // names Region,20 and Host,102, both outside net 260, so a pass that ran would show up as a
  // difference from the plain run.
  const std::vector<std::string> others = {"KEEPHOST", "NOCOMMENTS", "EXCLUDE 1", "DELETE OLD",
                                           "RENAME",   "SHELL ECHO", "MYNET",     "260"};
  NetRun run = RunNetOnly(others, kNodelist, {"Region,20", "Host,102"});
  NetRun plain = RunNetOnly({"MYNET", "260"}, kNodelist);
  EXPECT_EQ(run.written, plain.written);
  EXPECT_EQ(run.screen, plain.screen);
  EXPECT_EQ(run.commands_started, 0u);
}

// MYNET takes its number from the next configuration line, and here there is none.
TEST(ExtractMyNet, MyNetAsTheLastLineEndsTheRunWithInputPastEnd) {
  NetRun run = RunNetOnly({"MYNET"}, kNodelist);
  EXPECT_EQ(run.ended.exit_status, kInputPastEnd);
  // The list it began never takes the name.
  EXPECT_FALSE(run.named);
  std::vector<std::string> rows = ScreenRows(run.screen);
  // Counted from the end of the screen; the "Generating" row shows that the step had begun before
  // the read failed.
  EXPECT_EQ(std::vector<std::string>(rows.end() - 5, rows.end()),
            (std::vector<std::string>{"Generating Net Only Nodelist", "",
                                      "An untrapped error has been encountered. Please report the",
                                      "circumstances so that it may be fixed. Err#= 62",
                                      "File: ZELTA.CFG"}));
}

}  // namespace
}  // namespace zelta::testing
