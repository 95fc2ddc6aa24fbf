// zelta --update NAME --dry-run before the real run of the same day: the plan names the lists the
// run then makes, in the same order, and the status it ends with, and the dry run leaves every
// file as it was. Each run is the built binary in a fresh directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/code_page.h"
#include "helpers/archives.h"
#include "helpers/binary_run.h"
#include "helpers/real_lists.h"
#include "helpers/scratch.h"
#include "helpers/tiny_list.h"

namespace zelta::testing {
namespace {

namespace fs = std::filesystem;

const std::string kTqwnet = std::string(ZELTA_SHARED_DATA) + "/chains/tqwnet_325-002";
const std::string kTqwnetSummer = std::string(ZELTA_SHARED_DATA) + "/chains/tqwnet_234-290";
const std::string kDryRunBegins = "Dry run of the update of ";

// Every entry of the directory, hidden ones too, with its bytes and the time it was last written,
// and the directory's own time: a file made and removed again changes that.
using Snapshot = std::map<std::string, std::pair<std::string, fs::file_time_type>>;
Snapshot Take(const std::string& directory) {
  Snapshot snapshot;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    std::string name = entry.path().filename().string();
    std::string bytes = entry.is_regular_file() ? ReadFile(entry.path().string()) : "<other>";
    snapshot[name] = {bytes, fs::last_write_time(entry.path())};
  }
  snapshot["."] = {"", fs::last_write_time(directory)};
  return snapshot;
}

std::vector<std::string> OutputLines(const std::string& output) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t end; (end = output.find('\n', from)) != std::string::npos; from = end + 1) {
    lines.push_back(output.substr(from, end - from));
  }
  return lines;
}

// The plan: the lines after the screen, from the dry run's first.
std::vector<std::string> PlanOf(const std::string& output) {
  std::vector<std::string> lines = OutputLines(output);
  auto begins = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with(kDryRunBegins);
  });
  return {begins, lines.end()};
}

// What a run's lines tell of the lists it makes, and of the nodediffs it passes over, as the
// screen of the real run says it ("Applying D to L to make N", "...: passed over") and as the plan
// says it ("Would apply ...").
std::vector<std::string> Builds(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> builds;
  for (const std::string& line : lines) {
    if (line.starts_with(prefix)) builds.push_back(line.substr(prefix.size()));
  }
  return builds;
}

struct Day {
  BinaryResult dry;
  BinaryResult real;
};

// A dry run, which must change nothing, then the real run; both shown, not quiet.
Day DryRunThenRun(const ScratchDirectory& dir, const std::string& name,
                  const std::vector<std::string>& options = {"--max-age", "100000"}) {
  std::vector<std::string> arguments = {"--update", name, "--dry-run"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  Snapshot before = Take(dir.path());
  Day day;
  day.dry = RunZelta(dir.path(), arguments);
  EXPECT_EQ(Take(dir.path()), before) << "the dry run changed a file";
  arguments.erase(arguments.begin() + 2);
  day.real = RunZelta(dir.path(), arguments);
  return day;
}

// The plan names the lists the run makes, and the nodediffs it passes over, in the same order,
// and ends with the run's status, which is its own.
void ExpectPlanMatchesRun(const Day& day) {
  std::vector<std::string> plan = PlanOf(day.dry.output);
  ASSERT_FALSE(plan.empty()) << day.dry.output;
  EXPECT_EQ(Builds(plan, "Would apply "), Builds(OutputLines(day.real.output), "Applying "))
      << day.dry.output << "\n----\n"
      << day.real.output;
  EXPECT_EQ(day.dry.exit_status, day.real.exit_status) << day.dry.output << day.real.output;
  EXPECT_TRUE(plan.back().starts_with("Exit status: " + std::to_string(day.real.exit_status)))
      << plan.back();
}

bool PlanHas(const BinaryResult& dry, const std::string& line) {
  std::vector<std::string> plan = PlanOf(dry.output);
  return std::find(plan.begin(), plan.end(), line) != plan.end();
}

void WriteSettings(const std::vector<std::string>& config) {
  WriteFile("ZELTA.CFG", CrLf(config));
  WriteFile("ZELTA.CTL", CrLf({"REGION,13"}));
}

void Deliver(const std::string& file) {
  fs::copy_file(kTqwnet + "/" + file, file);
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

// The real tqwnet weeks, day by day across the year's end, then all of them caught up at once:
// before every real run a dry run tells what it then does, and the day after a quiet one.
TEST(DryRun, BeforeEachDayOfTheTqwnetWeeksItTellsWhatTheRunDoes) {
  NEEDS_REAL_LISTS(kTqwnet);
  ScratchDirectory dir;
  WriteSettings({"SHELL true"});
  Deliver("tqwnet.325");
  Day first = DryRunThenRun(dir, "tqwnet");
  ExpectPlanMatchesRun(first);
  EXPECT_TRUE(PlanHas(first.dry,
                      "Start list: tqwnet.325, the newest complete list by the date "
                      "it states"))
      << first.dry.output;
  EXPECT_TRUE(PlanHas(first.dry,
                      "Small list: TQWNET.ZLT would be written: no earlier update has "
                      "made it"))
      << first.dry.output;
  EXPECT_TRUE(PlanHas(first.dry, "After-step SHELL true: would start /bin/sh \"-c\" \"true\""))
      << first.dry.output;
  for (const std::string day : {"332", "339", "346", "353", "360", "002"}) {
    SCOPED_TRACE("day " + day);
    Deliver("tqwnet.d" + day.substr(1));
    Day week = DryRunThenRun(dir, "tqwnet");
    ExpectPlanMatchesRun(week);
    ASSERT_EQ(week.real.exit_status, 0) << week.real.output;
    EXPECT_EQ(Builds(PlanOf(week.dry.output), "Would apply ").size(), 1u) << week.dry.output;
    EXPECT_TRUE(PlanHas(week.dry, "Small list: TQWNET.ZLT would be written: TQWNET." + day +
                                      " is not what the last update made it from"))
        << week.dry.output;
    Day quiet = DryRunThenRun(dir, "tqwnet");
    ExpectPlanMatchesRun(quiet);
    EXPECT_TRUE(PlanHas(quiet.dry, "Start list: TQWNET." + day +
                                       ", the list the record names, as it was when it was taken"))
        << quiet.dry.output;
    EXPECT_TRUE(PlanHas(quiet.dry,
                        "Small list: TQWNET.ZLT is not written: the last update made "
                        "it from these very files"))
        << quiet.dry.output;
  }

  // Six weeks come at once: the dry run judges the chain in memory, each list made from the
  // one before it, none of them on the disk.
  ScratchDirectory missed;
  WriteSettings({"NOCOMMENTS"});
  Deliver("tqwnet.325");
  for (const char* diff :
       {"tqwnet.d32", "tqwnet.d39", "tqwnet.d46", "tqwnet.d53", "tqwnet.d60", "tqwnet.d02"}) {
    Deliver(diff);
  }
  Day caught_up = DryRunThenRun(missed, "tqwnet");
  ExpectPlanMatchesRun(caught_up);
  EXPECT_EQ(Builds(PlanOf(caught_up.dry.output), "Would apply ").size(), 6u);
  EXPECT_TRUE(PlanHas(caught_up.dry,
                      "File tqwnet.d02: the nodediff it would apply, from day 360 "
                      "to day 2"))
      << caught_up.dry.output;
}

// The week that was lost and a list too old end with the run's 77; a full list that comes is taken
// as the run takes it.
TEST(DryRun, ALostWeekAListTooOldAndAFullListEndAsTheRunEnds) {
  NEEDS_REAL_LISTS(kTqwnet);
  ScratchDirectory dir;
  WriteSettings({"NOCOMMENTS"});
  Deliver("tqwnet.332");
  for (const char* diff : {"tqwnet.d46", "tqwnet.d53"}) Deliver(diff);
  Day lost = DryRunThenRun(dir, "tqwnet");
  ExpectPlanMatchesRun(lost);
  EXPECT_EQ(lost.dry.exit_status, 77);
  EXPECT_TRUE(PlanHas(lost.dry,
                      "File tqwnet.d46: a nodediff of a later day, from day 339: the "
                      "one before it has not come"))
      << lost.dry.output;
  Deliver("tqwnet.339");
  Day old = DryRunThenRun(dir, "tqwnet", {"--max-age", "3"});
  ExpectPlanMatchesRun(old);
  EXPECT_EQ(old.dry.exit_status, 77);

  // Eight weeks in one nodediff, then the full list of the same day: it is taken by its date
  // and the list the nodediff made is passed by as one of the same day.
  NEEDS_REAL_LISTS(kTqwnetSummer);
  ScratchDirectory summer;
  WriteSettings({"NOCOMMENTS"});
  fs::copy_file(kTqwnetSummer + "/tqwnet.234", "tqwnet.234");
  fs::copy_file(kTqwnetSummer + "/tqwnet.d90", "tqwnet.d90");
  Day weeks = DryRunThenRun(summer, "tqwnet");
  ExpectPlanMatchesRun(weeks);
  EXPECT_EQ(Builds(PlanOf(weeks.dry.output), "Would apply "),
            std::vector<std::string>{"tqwnet.d90 to tqwnet.234 to make tqwnet.290"});
  fs::remove("TQWNET.290");
  fs::copy_file(kTqwnetSummer + "/tqwnet.290", "tqwnet.290");
  Day full = DryRunThenRun(summer, "tqwnet");
  ExpectPlanMatchesRun(full);
  EXPECT_TRUE(PlanHas(full.dry,
                      "Start list: tqwnet.290, the newest complete list by the date it "
                      "states"))
      << full.dry.output;
  EXPECT_TRUE(PlanHas(full.dry, "File tqwnet.d90: a nodediff of an older day, from day 234"))
      << full.dry.output;
}

// Each kind of file the update meets, with its reason; an archived full list newer than the
// plain one is the start, read in memory, and a nodediff is judged on top of it.
TEST(DryRun, EachFileOfTheDirectoryIsToldWithItsReason) {
  ScratchDirectory dir;
  WriteSettings({"NOCOMMENTS"});
  const std::string list352 = TinyList("December 18, 2026", 352);
  const std::string list359 = TinyList("December 25, 2026", 359);
  const std::string list366 = TinyList("January 1, 2027", 1);
  auto header = [](const std::string& list) { return list.substr(0, list.find("\r\n")); };
  WriteFile("NODELIST.352", list352);
  WriteFile("NODELIST.345", TinyList("December 11, 2026", 345));
  WriteArchive("NODELIST.Z59", "zip", {{"NODELIST.359", list359}});
  WriteArchive("NODEDIFF.Z01", "zip",
               {{"FILE_ID.DIZ", "This week's nodediff\r\n"},
                {"NODEDIFF.001", CrLf({header(list359), "D1", "A1", header(list366), "C4"})}});
  // The nodediff of the day's own name, tried first, makes a list that does not hold its CRC.
  WriteFile("NODEDIFF.001", CrLf({header(list359), "D1", "A1", header(list366), "C3"}));
  // Another network's nodediff, a list cut on its way, an archive that cannot be read, a FIFO,
  // a name with a control byte.
  WriteFile("FSXNET.D01",
            CrLf({";A fsxNet Nodelist for Friday, January 1, 2027 -- Day number 001 : 00000", "A1",
                  ";A x"}));
  const std::string whole = TinyList("December 30, 2026", 364);
  WriteFile("NODELIST.364", whole.substr(0, whole.size() - 20));
  WriteFile("WEEKLY.ZIP", "PK\x03\x04 not really an archive");
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  WriteFile("note\x1b[2J.txt", "Hello\r\n");

  Day day = DryRunThenRun(dir, "NODELIST");
  ExpectPlanMatchesRun(day);
  EXPECT_EQ(day.dry.exit_status, 65);
  std::vector<std::string> plan = PlanOf(day.dry.output);
  for (const std::string& line : {
           std::string("Start list: NODELIST.359 from NODELIST.Z59 (NODELIST.359), the newest "
                       "complete list by the date it states; the run would unpack it"),
           std::string("File FSXNET.D01: another network's nodediff (;A FSXNET NODELIST FOR)"),
           std::string("File NODEDIFF.001: passed over: NODELIST.new: CRC "),
           std::string("Would apply NODEDIFF.001 to NODELIST.359: passed over"),
           std::string("File NODEDIFF.Z01 (FILE_ID.DIZ): not a list or nodediff"),
           std::string("File NODEDIFF.Z01 (NODEDIFF.001): the nodediff it would apply, from day "
                       "359 to day 1"),
           std::string("File NODELIST.345: a list of an older day (day 345)"),
           std::string("File NODELIST.352: a list of an older day (day 352)"),
           std::string("File NODELIST.364: passed over: states CRC"),
           std::string("File NODELIST.Z59 (NODELIST.359): the start list"),
           // As --check shows a name: the escape byte cannot steer the terminal.
           WithVisibleControls("File note\x1b[2J.txt: not a list or nodediff"),
           std::string("File pipe: not a regular file, never read"),
           std::string("File WEEKLY.ZIP: unreadable, passed over: the archive cannot be read"),
           std::string("Would apply NODEDIFF.Z01 to NODELIST.359 to make NODELIST.001"),
           std::string("Small list: NODELIST.ZLT would be written: no earlier update has made it"),
           std::string("After-steps: none in ZELTA.CFG"),
           std::string("Exit status: 65, as the run would end"),
       }) {
    bool found = std::any_of(plan.begin(), plan.end(),
                             [&](const std::string& shown) { return shown.starts_with(line); });
    EXPECT_TRUE(found) << line << "\n" << day.dry.output;
  }
  EXPECT_EQ(ReadFile("NODELIST.001"), list366.substr(0, list366.find('\x1A')));
}

// What the run ends with is what the dry run ends with: the after-step that cannot but fail, the
// settings refused, a selection file missing, another run holding the directory.
TEST(DryRun, TheExitStatusIsTheOneTheRunWouldEndWith) {
  struct Case {
    const char* what;
    std::vector<std::string> config;
    int status;
    std::string line;
  };
  const Case cases[] = {
      {"a SHELL line that names no command",
       {"SHELL"},
       79,
       "After-step SHELL: would fail: the line names no command"},
      {"an interpreter that is not there",
       {"SHELL true"},
       79,
       "After-step SHELL true: would fail: its interpreter /bin/nosuch did not start (file not "
       "found)"},
      {"DELETE OLD refused", {"DELETE OLD"}, 78, "Exit status: 78, as the run would end"},
      {"no selection file", {"KEEPHOST"}, 53, "Exit status: 53, as the run would end"},
      {"an interpreter it may not run",
       {"SHELL true"},
       79,
       "After-step SHELL true: would fail: its interpreter not-a-shell did not start (access "
       "denied)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory dir;
    WriteSettings(c.config);
    if (c.status == 53) std::filesystem::remove("ZELTA.CTL");
    WriteFile("NODELIST.352", TinyList("December 18, 2026", 352));
    std::map<std::string, std::string> environment;
    if (c.line.find("/bin/nosuch") != std::string::npos) environment["COMSPEC"] = "/bin/nosuch";
    if (c.line.find("not-a-shell") != std::string::npos) {
      // A file the run may not start: no one has the right to run it.
      WriteFile("not-a-shell", "#!/bin/sh\n");
      std::filesystem::permissions(
          "not-a-shell", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
      environment["COMSPEC"] = "not-a-shell";
    }
    Snapshot before = Take(dir.path());
    BinaryResult dry = RunZelta(
        dir.path(), {"--dry-run", "--update", "NODELIST", "--max-age", "100000"}, environment);
    EXPECT_EQ(Take(dir.path()), before);
    EXPECT_EQ(dry.exit_status, c.status) << dry.output;
    EXPECT_TRUE(PlanHas(dry, c.line)) << dry.output;
    BinaryResult real =
        RunZelta(dir.path(), {"--update", "NODELIST", "--max-age", "100000"}, environment);
    EXPECT_EQ(real.exit_status, c.status) << real.output;
  }
  // The lock is taken as a run takes it: without a wait, another run holding it ends the dry run.
  ScratchDirectory dir;
  WriteSettings({"NOCOMMENTS"});
  WriteFile("NODELIST.352", TinyList("December 18, 2026", 352));
  int held = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  BinaryResult dry = RunZelta(dir.path(), {"--update", "NODELIST", "--dry-run", "--wait", "0"});
  close(held);
  EXPECT_EQ(dry.exit_status, 55) << dry.output;
  EXPECT_NE(dry.output.find("Another ZELTA run is working on these files."), std::string::npos);
  EXPECT_NE(dry.output.find("Exit status: 55"), std::string::npos) << dry.output;
}

}  // namespace
}  // namespace zelta::testing
