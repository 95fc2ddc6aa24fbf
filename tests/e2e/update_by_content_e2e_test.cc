// --update as cron meets real deliveries: what is taken, passed over and told is decided by what
// the files hold. Each run is the built binary in a fresh directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "helpers/archives.h"
#include "helpers/binary_run.h"
#include "helpers/real_lists.h"
#include "helpers/scratch.h"
#include "helpers/tiny_list.h"

namespace zelta::testing {
namespace {

namespace fs = std::filesystem;

const std::string kTqwnet = std::string(ZELTA_SHARED_DATA) + "/chains/tqwnet_325-002";

BinaryResult Update(const ScratchDirectory& dir, const std::string& name) {
  return RunZelta(dir.path(), {"--quiet", "--update", name, "--max-age", "100000"});
}

void WriteSettings(const std::vector<std::string>& config) {
  WriteFile("ZELTA.CFG", CrLf(config));
  WriteFile("ZELTA.CTL", CrLf({"REGION,13"}));
}

// The first line of a tiny list, which its nodediffs repeat.
std::string HeaderOf(const std::string& list) { return list.substr(0, list.find("\r\n")); }

// A nodediff from one tiny list to another of the same body: the header replaced, the four
// lines after it kept; `command` is the line that adds the new header.
std::string TinyDiff(const std::string& from, const std::string& to,
                     const std::string& command = "A1") {
  return CrLf({HeaderOf(from), "D1", command, HeaderOf(to), "C4"});
}

// A list as a build writes it: without the end mark the network's file may carry.
std::string Built(const std::string& list) { return list.substr(0, list.find('\x1A')); }

// The screen wraps a long line at its 80th column and drops the blanks at a row's end: `part`
// is looked for with line ends and blanks left out.
bool Has(const std::string& screen, const std::string& part) {
  auto squeezed = [](std::string text) {
    std::erase_if(text, [](char c) { return c == '\n' || c == ' '; });
    return text;
  };
  return squeezed(screen).find(squeezed(part)) != std::string::npos;
}

// An after-step that fails is done again by the next run, whatever else is new, until it ends
// with status 0; then the runs are quiet.
TEST(UpdateByContent, AFailedAfterStepIsDoneAgainUntilItSucceeds) {
  ScratchDirectory dir;
  WriteSettings({"SHELL cp NODELIST.ZLT mailer/"});
  WriteFile("NODELIST.352", TinyList("December 18, 2026", 352));
  BinaryResult failed = Update(dir, "NODELIST");
  EXPECT_EQ(failed.exit_status, 79) << failed.output;
  EXPECT_TRUE(Has(failed.output, "SHELL cp NODELIST.ZLT mailer/: ended with status 1"))
      << failed.output;
  // Still no mailer directory: the same again, never "up to date".
  EXPECT_EQ(Update(dir, "NODELIST").exit_status, 79);
  fs::create_directory("mailer");
  BinaryResult delivered = Update(dir, "NODELIST");
  EXPECT_EQ(delivered.exit_status, 0) << delivered.output;
  EXPECT_EQ(ReadFile("mailer/NODELIST.ZLT"), ReadFile("NODELIST.ZLT"));
  fs::remove("mailer/NODELIST.ZLT");
  BinaryResult quiet = Update(dir, "NODELIST");
  EXPECT_EQ(quiet.exit_status, 0);
  EXPECT_EQ(quiet.output, "");
  EXPECT_FALSE(FileExists("mailer/NODELIST.ZLT"));
}

// A plain full list still being written is refused by its CRC: the run goes on from the list
// before it and says so with 65; the day the whole file comes, it is taken.
TEST(UpdateByContent, ACutListIsPassedOverUntilTheWholeOneComes) {
  ScratchDirectory dir;
  WriteSettings({"NOCOMMENTS"});
  WriteFile("NODELIST.352", TinyList("December 18, 2026", 352));
  const std::string whole = TinyList("December 25, 2026", 359);
  WriteFile("NODELIST.359", whole.substr(0, whole.size() - 20));
  BinaryResult cut = Update(dir, "NODELIST");
  EXPECT_EQ(cut.exit_status, 65);
  EXPECT_TRUE(Has(cut.output, "NODELIST.359: states CRC")) << cut.output;
  EXPECT_TRUE(Has(cut.output, "(still being written?)")) << cut.output;
  EXPECT_TRUE(ReadFile("NODELIST.ZLT").starts_with(";A NODELIST.352 "));
  // Written whole, with the time the cut copy had.
  auto time = fs::last_write_time("NODELIST.359");
  WriteFile("NODELIST.359", whole);
  fs::last_write_time("NODELIST.359", time);
  BinaryResult healed = Update(dir, "NODELIST");
  EXPECT_EQ(healed.exit_status, 0) << healed.output;
  EXPECT_TRUE(ReadFile("NODELIST.ZLT").starts_with(";A NODELIST.359 "));
}

// Files that fit the list by their first line but would not move it forward, or move it beyond
// tomorrow, are refused and never built upon: the catch-up ends.
TEST(UpdateByContent, ANodeDiffThatDoesNotMoveTheDateForwardIsRefused) {
  const std::string list = TinyList("December 18, 2026", 352);
  struct Case {
    const char* what;
    std::string diff;
    std::string why;
  };
  const Case cases[] = {
      {"its own first line again", CrLf({HeaderOf(list), "C5"}), "dated no later"},
      {"a cut nodediff, no first line", CrLf({HeaderOf(list), "D1"}), "states no date"},
      {"dated 2099", TinyDiff(list, TinyList("December 18, 2099", 352)), "after tomorrow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory dir;
    WriteSettings({"NOCOMMENTS"});
    WriteFile("NODELIST.352", list);
    WriteFile("junk.txt", c.diff);
    for (int day = 0; day < 2; ++day) {
      BinaryResult result = Update(dir, "NODELIST");
      EXPECT_EQ(result.exit_status, 65) << result.output;
      EXPECT_TRUE(Has(result.output, "junk.txt: ") && Has(result.output, c.why)) << result.output;
    }
    std::map<std::string, std::string> left = DirectoryContents(dir.path());
    EXPECT_EQ(left.size(), 6u);  // the inputs, the small list and the record
    EXPECT_EQ(left["NODELIST.352"], list);
  }
  // Two lines that are no nodediff at all (a count of nothing) are nothing to the update.
  ScratchDirectory dir;
  WriteSettings({"NOCOMMENTS"});
  WriteFile("NODELIST.352", list);
  WriteFile("junk.txt", CrLf({HeaderOf(list), "C0"}));
  EXPECT_EQ(Update(dir, "NODELIST").exit_status, 0);
}

// One rule reads a nodediff's commands: a count after a blank or a tab is a count, and a bad
// nodediff of the day never blocks a good one.
TEST(UpdateByContent, EveryFittingNodeDiffIsTriedAndTheGoodOneApplies) {
  const std::string list = TinyList("December 18, 2026", 352);
  const std::string next = TinyList("December 25, 2026", 359);
  for (const std::string command : {"A1", "A 1", "A\t1"}) {
    SCOPED_TRACE(command);
    ScratchDirectory dir;
    WriteSettings({"NOCOMMENTS"});
    WriteFile("NODELIST.352", list);
    // The nodediff of the day's own name, cut short, comes first and is passed over.
    WriteFile("NODEDIFF.359", CrLf({HeaderOf(list), "D1", command}));
    WriteFile("weekly.d59", TinyDiff(list, next, command));
    BinaryResult result = Update(dir, "NODELIST");
    EXPECT_EQ(result.exit_status, 65) << result.output;
    EXPECT_EQ(ReadFile("NODELIST.359"), Built(next));
    EXPECT_TRUE(ReadFile("NODELIST.ZLT").starts_with(";A NODELIST.359 "));
    EXPECT_TRUE(Has(result.output, "NODEDIFF.359: ")) << result.output;
  }
}

// An archive is looked into whatever its name, and its member that fits is taken among others.
TEST(UpdateByContent, AnArchiveUnderAnyNameIsLookedInto) {
  const std::string list = TinyList("December 18, 2026", 352);
  const std::string next = TinyList("December 25, 2026", 359);
  ScratchDirectory dir;
  WriteSettings({"NOCOMMENTS"});
  WriteFile("NODELIST.352", list);
  WriteArchive(
      "weekly.zip", "zip",
      {{"FILE_ID.DIZ", "This week's nodediff\r\n"}, {"nodelist.d59", TinyDiff(list, next)}});
  BinaryResult result = Update(dir, "NODELIST");
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(ReadFile("NODELIST.359"), Built(next));
}

// An archived full list is named by the date it states, as a built list is: one that states the
// day number of the list the run starts from, a week later, would otherwise replace that list.
TEST(UpdateByContent, AnArchivedListIsNamedByItsDate) {
  const std::string list = TinyList("December 18, 2026", 352);
  const std::string next = TinyList("December 25, 2026", 352);
  ScratchDirectory dir;
  WriteSettings({"NOCOMMENTS"});
  WriteFile("NODELIST.352", list);
  WriteArchive("NODELIST.Z59", "zip", {{"NODELIST.359", next}});
  BinaryResult result = Update(dir, "NODELIST");
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(ReadFile("NODELIST.352"), list);
  EXPECT_EQ(ReadFile("NODELIST.359"), next);
}

// The real tqwnet chain with the nodediff to day 339 lost: the first run tells of it at once,
// whatever --max-age allows, and names the nodediffs that wait; the full list ends the wait.
TEST(UpdateByContent, ALostWeekIsToldAtOnce) {
  NEEDS_REAL_LISTS(kTqwnet);
  ScratchDirectory dir;
  WriteSettings({"NOCOMMENTS"});
  fs::copy_file(kTqwnet + "/tqwnet.332", "tqwnet.332");
  for (const char* diff : {"tqwnet.d46", "tqwnet.d53", "tqwnet.d60"}) {
    fs::copy_file(kTqwnet + "/" + diff, diff);
  }
  BinaryResult lost = Update(dir, "tqwnet");
  EXPECT_EQ(lost.exit_status, 77) << lost.output;
  EXPECT_TRUE(Has(lost.output,
                  "tqwnet.332: the nodediff to day 339 has not come; nodediffs from day 339 on "
                  "are here (tqwnet.d46, tqwnet.d53, tqwnet.d60). A full list of day 339 or later "
                  "ends the wait."))
      << lost.output;
  fs::copy_file(kTqwnet + "/tqwnet.339", "tqwnet.339");
  BinaryResult caught_up = Update(dir, "tqwnet");
  EXPECT_EQ(caught_up.exit_status, 0) << caught_up.output;
  EXPECT_EQ(Built(ReadFile("TQWNET.360")), Built(ReadFile(kTqwnet + "/tqwnet.360")));
}

}  // namespace
}  // namespace zelta::testing
