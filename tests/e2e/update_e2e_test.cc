// zelta --update as a cron job meets it: the real chains of two networks delivered day by day into
// a fresh directory, with an include of local points, and the mistakes an operator makes.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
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

const std::string kData = ZELTA_SHARED_DATA;
const std::string kTqwnet = kData + "/chains/tqwnet_325-002";
const std::string kFidonet = kData + "/chains/fidonet_362-003";
const std::string kFsxnet = kData + "/single/fsxnet_2020-143-150";

// Old enough for every list of the chains: the age check is tested on its own.
const std::vector<std::string> kAnyAge = {"--max-age", "100000"};

// The points have a net of their own, so that the selection keeps them wherever they stand.
const std::string kPoints = CrLf(
    {"Host,9999,My_Points,Town,Me,-Unpublished-,300", ",1,My_Point,Town,Me,-Unpublished-,300"});

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The lines of a list, whatever its line ends and end mark.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : bytes) {
    if (c == '\x1A') break;
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

int Count(const std::string& bytes, const std::string& what) {
  int count = 0;
  for (size_t at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// The operator's directory, filled as the network delivers.
class CronDirectory {
 public:
  explicit CronDirectory(std::vector<std::string> config = {"INCLUDE", "POINTS.LST"},
                         std::vector<std::string> selection = {"REGION,13", "HOST,9999,"}) {
    WriteSetting("ZELTA.CFG", CrLf(config));
    if (!selection.empty()) WriteSetting("ZELTA.CTL", CrLf(selection));
    WriteSetting("POINTS.LST", kPoints);
  }

  // The settings stand from an hour ago, as they would between weekly runs.
  void WriteSetting(const std::string& name, const std::string& bytes) {
    WriteFile(name, bytes);
    fs::last_write_time(name, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }

  void Deliver(const std::string& source, const std::string& as = "") {
    fs::path target = as.empty() ? fs::path(source).filename() : fs::path(as);
    fs::copy_file(source, target);
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
  }

  BinaryResult Update(const std::string& name, std::vector<std::string> extra = kAnyAge) {
    std::vector<std::string> arguments = {"--quiet", "--update", name};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return RunZelta(dir_.path(), arguments);
  }

  // The file whose name is `name` in any case.
  std::string Read(const std::string& name) const {
    fs::path path(name);
    std::string folder = dir_.path();
    if (path.has_parent_path()) folder += "/" + path.parent_path().string();
    for (const auto& [entry, bytes] : DirectoryContents(folder)) {
      if (Upper(entry) == Upper(path.filename().string())) return bytes;
    }
    ADD_FAILURE() << "no file " << name;
    return "";
  }

  std::map<std::string, std::string> Contents() const { return DirectoryContents(dir_.path()); }
  const std::string& path() const { return dir_.path(); }

 private:
  ScratchDirectory dir_;
};

std::string SmallListHead(const CronDirectory& cron, const std::string& small_list) {
  std::vector<std::string> lines = Lines(cron.Read(small_list));
  return lines.empty() ? "" : lines[0];
}

// The run that made the small list from `list` named it in its header, and the points are in once.
void ExpectSmallListOf(const CronDirectory& cron, const std::string& small_list,
                       const std::string& list) {
  EXPECT_EQ(Upper(SmallListHead(cron, small_list).substr(0, 4 + list.size())),
            Upper(";A " + list + " "));
  EXPECT_EQ(Count(cron.Read(small_list), ",1,My_Point,"), 1) << small_list;
}

TEST(UpdateOnRealChains, TqwnetDayByDayAcrossTheYearsEnd) {
  NEEDS_REAL_LISTS(kTqwnet);
  CronDirectory cron;
  cron.Deliver(kTqwnet + "/tqwnet.325");
  BinaryResult first = cron.Update("tqwnet");
  ASSERT_EQ(first.exit_status, 0) << first.output;
  ExpectSmallListOf(cron, "tqwnet.zlt", "tqwnet.325");
  const std::vector<std::string> days = {"332", "339", "346", "353", "360", "002"};
  for (const std::string& day : days) {
    SCOPED_TRACE("day " + day);
    std::string diff = "tqwnet.d" + day.substr(1);
    cron.Deliver(kTqwnet + "/" + diff);
    BinaryResult week = cron.Update("tqwnet.325");
    ASSERT_EQ(week.exit_status, 0) << week.output;
    EXPECT_EQ(Lines(cron.Read("tqwnet." + day)), Lines(ReadFile(kTqwnet + "/tqwnet." + day)));
    ExpectSmallListOf(cron, "tqwnet.zlt", "TQWNET." + day);
    // The full list stays the network's own: the points are only in the small list.
    EXPECT_EQ(Count(cron.Read("tqwnet." + day), "My_Point"), 0);
    // The day after: nothing new, nothing shown, nothing changed.
    std::map<std::string, std::string> before = cron.Contents();
    BinaryResult quiet_day = cron.Update("TQWNET");
    EXPECT_EQ(quiet_day.exit_status, 0);
    EXPECT_EQ(quiet_day.output, "");
    EXPECT_EQ(cron.Contents(), before);
  }
}

TEST(UpdateOnRealChains, MissedWeeksAreCaughtUpInOneRun) {
  NEEDS_REAL_LISTS(kTqwnet);
  CronDirectory cron;
  cron.Deliver(kTqwnet + "/tqwnet.325");
  for (const char* diff :
       {"tqwnet.d32", "tqwnet.d39", "tqwnet.d46", "tqwnet.d53", "tqwnet.d60", "tqwnet.d02"}) {
    cron.Deliver(kTqwnet + "/" + diff);
  }
  BinaryResult result = RunZelta(cron.path(), {"--update", "tqwnet", "--max-age", "100000"});
  ASSERT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(Count(result.output, "Applying "), 6);
  EXPECT_NE(Upper(result.output).find("APPLYING TQWNET.D02 TO TQWNET.360 TO MAKE TQWNET.002"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(Lines(cron.Read("tqwnet.002")), Lines(ReadFile(kTqwnet + "/tqwnet.002")));
  ExpectSmallListOf(cron, "tqwnet.zlt", "TQWNET.002");
}

TEST(UpdateOnRealChains, FidonetInLowerCaseAcrossTheYearsEnd) {
  NEEDS_REAL_LISTS(kFidonet);
  CronDirectory cron;
  cron.Deliver(kFidonet + "/nodelist.362");
  ASSERT_EQ(cron.Update("NODELIST").exit_status, 0);
  ExpectSmallListOf(cron, "nodelist.zlt", "nodelist.362");
  cron.Deliver(kFidonet + "/nodediff.003");
  BinaryResult result = cron.Update("NODELIST");
  ASSERT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(Lines(cron.Read("nodelist.003")), Lines(ReadFile(kFidonet + "/nodelist.003")));
  ExpectSmallListOf(cron, "nodelist.zlt", "NODELIST.003");
}

TEST(UpdateOnRealChains, ARerunAfterAMissingSelectionFileCompletesTheSmallList) {
  NEEDS_REAL_LISTS(kTqwnet);
  CronDirectory cron({"INCLUDE", "POINTS.LST"}, {});
  cron.Deliver(kTqwnet + "/tqwnet.325");
  cron.Deliver(kTqwnet + "/tqwnet.d32");
  BinaryResult failed = cron.Update("tqwnet");
  EXPECT_EQ(failed.exit_status, 53);
  EXPECT_NE(failed.output.find("File: ZELTA.CTL"), std::string::npos) << failed.output;
  // The new list is complete and named; no small list stands.
  EXPECT_EQ(Lines(cron.Read("tqwnet.332")), Lines(ReadFile(kTqwnet + "/tqwnet.332")));
  EXPECT_EQ(cron.Contents().count("TQWNET.ZLT"), 0u);
  cron.WriteSetting("ZELTA.CTL", CrLf({"REGION,13", "HOST,9999,"}));
  BinaryResult rerun = RunZelta(cron.path(), {"--update", "tqwnet", "--max-age", "100000"});
  ASSERT_EQ(rerun.exit_status, 0) << rerun.output;
  EXPECT_EQ(Count(rerun.output, "Applying "), 0) << rerun.output;
  ExpectSmallListOf(cron, "tqwnet.zlt", "TQWNET.332");
}

// A small list's header without the date and time it was written at (its third and fourth
// words).
std::string UndatedHeader(const std::string& small_list) {
  std::string header = small_list.substr(0, small_list.find("\r\n"));
  size_t date = header.find(' ', header.find(' ') + 1);
  size_t after_time = header.find(' ', header.find(' ', date + 1) + 1);
  return header.substr(0, date) + header.substr(after_time);
}

// The lines a run shows for its includes, in order.
std::vector<std::string> AddingLines(const std::string& output) {
  std::vector<std::string> lines;
  for (const std::string& line : Lines(output)) {
    if (line.starts_with("Adding ") && line != "Adding Admin to ZELTA.ZLT") lines.push_back(line);
  }
  return lines;
}

// The same settings and lists as the classic run with APPLY DIFF: the small list holds what the
// classic one holds, byte for byte but the time it was written, while the full list stays the
// published one instead of taking the includes.
TEST(UpdateOnRealChains, TheSmallListIsTheClassicRunsAndTheFullListStaysTheNetworks) {
  NEEDS_REAL_LISTS(kTqwnet);
  const std::vector<std::string> config = {"KEEPHOST", "INCLUDE", "POINTS.LST", "INCLUDE",
                                           "",         "INCLUDE", "MORE.LST"};
  const std::vector<std::string> selection = {"HOST,3", "HOST,9999,"};
  const std::string more =
      CrLf({";S A long comment of the operator's", ",2,My_Other_Point,Town,Me"});
  auto fill = [&](CronDirectory& cron) {
    cron.Deliver(kTqwnet + "/tqwnet.325", "NODELIST.325");
    cron.Deliver(kTqwnet + "/tqwnet.d32", "NODEDIFF.332");
    cron.WriteSetting("MORE.LST", more);
  };
  std::vector<std::string> with_apply = {"APPLY DIFF"};
  with_apply.insert(with_apply.end(), config.begin(), config.end());
  std::string classic_list;
  std::string classic_small_list;
  std::vector<std::string> classic_adding;
  {
    CronDirectory cron(with_apply, selection);
    fill(cron);
    BinaryResult classic = RunZelta(cron.path(), {"NODELIST.325"});
    ASSERT_EQ(classic.exit_status, 0) << classic.output;
    classic_list = cron.Read("NODELIST.332");
    classic_small_list = cron.Read("NODELIST.ZLT");
    classic_adding = AddingLines(classic.output);
    ASSERT_EQ(classic_adding.size(), 2u) << classic.output;
  }
  for (const std::vector<std::string>& settings : {config, with_apply}) {
    CronDirectory cron(settings, selection);
    fill(cron);
    BinaryResult update = RunZelta(cron.path(), {"--update", "NODELIST", "--max-age", "100000"});
    ASSERT_EQ(update.exit_status, 0) << update.output;
    std::string small_list = cron.Read("NODELIST.ZLT");
    EXPECT_EQ(UndatedHeader(small_list), UndatedHeader(classic_small_list));
    EXPECT_EQ(small_list.substr(small_list.find("\r\n")),
              classic_small_list.substr(classic_small_list.find("\r\n")));
    EXPECT_EQ(AddingLines(update.output), classic_adding);
    // The classic list took the includes; this one is the published list.
    EXPECT_EQ(Lines(cron.Read("NODELIST.332")), Lines(ReadFile(kTqwnet + "/tqwnet.332")));
    EXPECT_EQ(Lines(classic_list).size(), Lines(cron.Read("NODELIST.332")).size() + 4);
  }
}

// Days from the list's stated date to today, as the run counts them.
int DaysSince(int year, int month, int day) {
  std::tm stated{};
  stated.tm_year = year - 1900;
  stated.tm_mon = month - 1;
  stated.tm_mday = day;
  stated.tm_hour = 12;
  std::time_t now = std::time(nullptr);
  std::tm today = *std::localtime(&now);
  today.tm_hour = 12;
  today.tm_min = today.tm_sec = 0;
  return static_cast<int>((std::mktime(&today) - std::mktime(&stated) + 43200) / 86400);
}

// The run and the test each read the clock: `run` is repeated (once) when a midnight falls
// between the test's two readings, so that the age the test expects is the one the run counted.
template <typename Run>
auto WithinOneDay(int year, int month, int day, Run run) {
  for (;;) {
    int before = DaysSince(year, month, day);
    auto result = run(before);
    if (DaysSince(year, month, day) == before) return result;
  }
}

TEST(UpdateOnRealChains, AListOlderThanTheLimitEndsWith77AfterTheWorkIsDone) {
  NEEDS_REAL_LISTS(kTqwnet);
  auto stale = [](int age) {
    return Upper("TQWNET.332 is " + std::to_string(age) +
                 " days old: no newer nodediff or nodelist has come.");
  };
  WithinOneDay(2025, 11, 28, [&](int age) {
    CronDirectory cron;
    cron.Deliver(kTqwnet + "/tqwnet.325");
    cron.Deliver(kTqwnet + "/tqwnet.d32");
    BinaryResult result = cron.Update("tqwnet", {});
    EXPECT_EQ(result.exit_status, 77);
    // --quiet shows the screen of a run that does not end with 0.
    EXPECT_NE(Upper(result.output).find(stale(age)), std::string::npos) << result.output;
    ExpectSmallListOf(cron, "tqwnet.zlt", "TQWNET.332");
    // The next day it is still stale, with nothing to do: up to date, and 77 again.
    BinaryResult next = cron.Update("tqwnet", {});
    EXPECT_EQ(next.exit_status, 77);
    EXPECT_NE(next.output.find("TQWNET.332 is up to date."), std::string::npos) << next.output;
    EXPECT_NE(Upper(next.output).find(stale(age)), std::string::npos);
    // A limit that allows the age ends with 0, one day less with 77.
    EXPECT_EQ(cron.Update("tqwnet", {"--max-age", std::to_string(age)}).exit_status, 0);
    EXPECT_EQ(cron.Update("tqwnet", {"--max-age", std::to_string(age - 1)}).exit_status, 77);
    return 0;
  });
}

TEST(UpdateOnRealChains, FsxnetFullListsAreTakenByTheirStatedDate) {
  NEEDS_REAL_LISTS(kFsxnet);
  CronDirectory cron;
  fs::create_directory("nodes");
  cron.Deliver(kFsxnet + "/FSXNET.150", "nodes/FSXNET.150");
  cron.Deliver(kFsxnet + "/FSXNET.143", "nodes/FSXNET.143");
  // The older list was written last: its date, not its file time, decides.
  fs::last_write_time("nodes/FSXNET.150",
                      fs::file_time_type::clock::now() - std::chrono::hours(48));
  BinaryResult result = cron.Update("nodes/fsxnet");
  ASSERT_EQ(result.exit_status, 0) << result.output;
  ExpectSmallListOf(cron, "nodes/FSXNET.zlt", "nodes/FSXNET.150");
}

const std::vector<std::string> kFixedAge = {"--max-age", "100000"};

BinaryResult UpdateIn(const ScratchDirectory& dir, const std::string& name,
                      std::vector<std::string> extra = kFixedAge) {
  std::vector<std::string> arguments = {"--quiet", "--update", name};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return RunZelta(dir.path(), arguments);
}

void SetBack(const std::string& name, int hours) {
  fs::last_write_time(name, fs::file_time_type::clock::now() - std::chrono::hours(hours));
}

// The screen wraps a long line at its 80th column and drops the blanks at a row's end, and shows a
// tab as blanks: `part` is looked for with line ends, blanks and tabs left out.
bool Shows(const std::string& screen, const std::string& part) {
  auto squeezed = [](std::string text) {
    std::erase_if(text, [](char c) { return c == '\n' || c == ' ' || c == '\t'; });
    return text;
  };
  return squeezed(screen).find(squeezed(part)) != std::string::npos;
}

// A directive mistyped as operators mistype them, which the classic run would pass over in
// silence, stops the update before it does anything.
TEST(UpdateEndToEnd, AMistypedDirectiveIsRefusedBeforeAnythingIsDone) {
  struct Case {
    std::string line;
    std::string why;
  };
  const Case cases[] = {
      {"APPLY DIFF ", "a blank at its end"},
      {" INCLUDE", "a blank at its start"},
      {"KEEPHOST\t", "a tab at its end"},
      {"\tSHELL ls", "a tab at its start"},
      {"exclude 2 ", "a blank at its end"},
      {"INCLUDE POINTS.LST",
       "INCLUDE with more on its line: the file's name goes on the next line"},
      {"INCLUDE:", "INCLUDE with a colon after it: the file's name goes on the next line"},
      {"KEEPHOST yes", "KEEPHOST with more on its line"},
      {"KEEPHOSTS", "close to KEEPHOST"},
      {"Keep Host", "close to KEEPHOST"},
      {"EXCLUDE 6", "EXCLUDE takes one digit, 1 to 5 or 7 to 9: no zone is left out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", CrLf({"NOCOMMENTS", "KEEPHOST", c.line}));
    WriteFile("ZELTA.CTL", CrLf({"REGION,13"}));
    WriteFile("NODELIST.352", TinyList("December 18, 2026", 352));
    std::map<std::string, std::string> before = DirectoryContents(dir.path());
    BinaryResult result = UpdateIn(dir, "NODELIST");
    EXPECT_EQ(result.exit_status, 78);
    EXPECT_TRUE(Shows(result.output,
                      "ZELTA.CFG line 3: \"" + c.line + "\" is not a directive (" + c.why + ")."))
        << result.output;
    EXPECT_EQ(DirectoryContents(dir.path()), before);
  }
  // A byte-order mark before the first directive.
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", "\xEF\xBB\xBF" + CrLf({"NOCOMMENTS"}));
  WriteFile("NODELIST.352", TinyList("December 18, 2026", 352));
  BinaryResult result = UpdateIn(dir, "NODELIST");
  EXPECT_EQ(result.exit_status, 78);
  EXPECT_NE(result.output.find("is not a directive (a byte-order mark at the"), std::string::npos)
      << result.output;
  // Comments and operand lines stay as harmless as in the classic run, and a SHELL line is one
  // whatever blanks end its command.
  WriteFile("ZELTA.CFG", CrLf({"; my settings ", "; KEEPHOSTS", "INCLUDE", " POINTS.LST ",
                               "SHELL echo shell ran "}));
  WriteFile("ZELTA.CTL", CrLf({"REGION,13"}));
  WriteFile(" POINTS.LST ", CrLf({",131,Point,Town,Me,-Unpublished-,300"}));
  BinaryResult harmless = UpdateIn(dir, "NODELIST");
  EXPECT_EQ(harmless.exit_status, 0) << harmless.output;
  EXPECT_NE(harmless.output.find("shell ran"), std::string::npos) << harmless.output;
}

TEST(UpdateEndToEnd, DirectivesThatRemoveTheFullListAreRefused) {
  struct Case {
    std::string directive;
    std::string folder;
    std::string name;
    std::string delivery;  // the SHELL line shown instead, run where ZELTA.CFG is
  };
  const Case cases[] = {
      {"DELETE OLD", "", "NODELIST.352", "SHELL cp NODELIST.ZLT ..."},
      {"rename", "nodes/", "nodes/nodelist", "SHELL cp nodes/NODELIST.ZLT ..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directive);
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", CrLf({"INCLUDE", "POINTS.LST", c.directive, "SHELL echo done"}));
    WriteFile("ZELTA.CTL", CrLf({"REGION,13"}));
    WriteFile("POINTS.LST", CrLf({",131,Point,Town,Me,-Unpublished-,300"}));
    if (!c.folder.empty()) fs::create_directory(c.folder);
    WriteFile(c.folder + "NODELIST.352", TinyList("December 18, 2026", 352));
    std::map<std::string, std::string> before = DirectoryContents(dir.path());
    BinaryResult result = UpdateIn(dir, c.name);
    EXPECT_EQ(result.exit_status, 78);
    EXPECT_NE(result.output.find("ZELTA.CFG line 3: \"" + c.directive + "\" would remove the full"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find(c.delivery), std::string::npos) << result.output;
    EXPECT_EQ(DirectoryContents(dir.path()), before);
    if (!c.folder.empty()) {
      EXPECT_EQ(DirectoryContents(c.folder).size(), 1u);
    }
  }
}

TEST(UpdateEndToEnd, AnArchivedFullListIsTakenOnlyWhenItsCrcHolds) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", CrLf({"NOCOMMENTS"}));
  WriteFile("ZELTA.CTL", CrLf({"REGION,13"}));
  WriteFile("NODELIST.352", TinyList("December 18, 2026", 352));
  // Damaged: the body no longer gives the CRC its first line states.
  std::string damaged = TinyList("December 25, 2026", 359);
  damaged.replace(damaged.find("Indep"), 5, "Indie");
  WriteArchive("NODELIST.Z59", "zip", {{"NODELIST.359", damaged}});
  std::map<std::string, std::string> before = DirectoryContents(dir.path());
  // Refused, and the run goes on from the newest list that is whole; the day that brings the
  // whole archive heals it.
  BinaryResult refused = UpdateIn(dir, "NODELIST");
  EXPECT_EQ(refused.exit_status, 65);
  EXPECT_NE(refused.output.find("NODELIST.Z59 (NODELIST.359): the list it holds states CRC"),
            std::string::npos)
      << refused.output;
  EXPECT_TRUE(ReadFile("NODELIST.ZLT").starts_with(";A NODELIST.352 "));
  std::map<std::string, std::string> left = DirectoryContents(dir.path());
  for (const auto& [name, bytes] : before) EXPECT_EQ(left[name], bytes) << name;
  EXPECT_EQ(left.size(), before.size() + 2);  // the small list and the record

  // The list among the other files of the week, as a hub packs them.
  const std::string good = TinyList("December 25, 2026", 359);
  WriteArchive("NODELIST.Z59", "zip",
               {{"FILES.BBS", "The week's lists\r\n"}, {"nodelist.359", good}});
  BinaryResult taken = UpdateIn(dir, "NODELIST");
  ASSERT_EQ(taken.exit_status, 0) << taken.output;
  EXPECT_EQ(ReadFile("NODELIST.359"), good);
  EXPECT_TRUE(ReadFile("NODELIST.ZLT").starts_with(";A NODELIST.359 "));
  // Next day the archive is no newer than the list it gave: nothing to do.
  BinaryResult next = UpdateIn(dir, "NODELIST");
  EXPECT_EQ(next.exit_status, 0);
  EXPECT_EQ(next.output, "");
  // The same list archived again, written after the plain one and damaged on the way, is no newer
  // list: the plain one stands and nothing is done.
  SetBack("NODELIST.359", 2);
  WriteArchive("NODELIST.A59", "zip", {{"NODELIST.359", damaged}});
  std::map<std::string, std::string> with_copy = DirectoryContents(dir.path());
  BinaryResult copy = UpdateIn(dir, "NODELIST");
  EXPECT_EQ(copy.exit_status, 0) << copy.output;
  EXPECT_EQ(copy.output, "");
  EXPECT_EQ(DirectoryContents(dir.path()), with_copy);
  // One cut short on its way says what it is.
  WriteFile("NODELIST.Z66", ReadFile("NODELIST.A59").substr(0, 100));
  BinaryResult cut = UpdateIn(dir, "NODELIST");
  EXPECT_EQ(cut.exit_status, 66);
  EXPECT_NE(cut.output.find("NODELIST.Z66: the archive cannot be read"), std::string::npos)
      << cut.output;
}

TEST(UpdateEndToEnd, TheStartListIsTheNewestFullListAndNeverASmallList) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", CrLf({"NOCOMMENTS"}));
  WriteFile("ZELTA.CTL", CrLf({"REGION,13"}));
  WriteFile("NODELIST.352", TinyList("December 18, 2026", 352));
  WriteFile("NODELIST.345", TinyList("December 11, 2026", 345));
  // A small list an operator renamed by hand, newer than both.
  WriteFile("NODELIST.360", CrLf({";A NODELIST.352 12-18-2026 10:00:00 Do NOT Update this list! "
                                  "Compiled by ZELTA."}));
  // Lists that state no date are placed by their file time: this one's is years before the dates
  // the others state, whatever the day the test runs.
  WriteFile("NODELIST.001", CrLf({";A undated"}));
  fs::last_write_time(
      "NODELIST.001",
      std::chrono::file_clock::from_sys(std::chrono::sys_seconds(
          std::chrono::sys_days(std::chrono::year(2020) / std::chrono::January / 1))));
  BinaryResult result = UpdateIn(dir, "nodelist");
  ASSERT_EQ(result.exit_status, 0) << result.output;
  EXPECT_TRUE(ReadFile("NODELIST.ZLT").starts_with(";A NODELIST.352 ")) << ReadFile("NODELIST.ZLT");
  // Undated and written now, it still comes after every list that states its date: a file's time
  // decides only where no content can.
  WriteFile("NODELIST.002", CrLf({";A undated", "Zone,1,Zone_One,Town,Coordinator,1-555,9600",
                                  "Region,13,Region_13,Town,Coordinator,1-555,9600"}));
  ASSERT_EQ(UpdateIn(dir, "nodelist").exit_status, 0);
  EXPECT_TRUE(ReadFile("NODELIST.ZLT").starts_with(";A NODELIST.352 ")) << ReadFile("NODELIST.ZLT");
  // Among undated lists alone, the one written last is the newest.
  ScratchDirectory undated;
  WriteFile("ZELTA.CFG", CrLf({"NOCOMMENTS"}));
  WriteFile("ZELTA.CTL", CrLf({"REGION,13"}));
  WriteFile("NODELIST.001", CrLf({";A undated one"}));
  SetBack("NODELIST.001", 2);
  WriteFile("NODELIST.002", CrLf({";A undated two"}));
  ASSERT_EQ(UpdateIn(undated, "nodelist").exit_status, 0);
  EXPECT_TRUE(ReadFile("NODELIST.ZLT").starts_with(";A NODELIST.002 ")) << ReadFile("NODELIST.ZLT");
  // None at all.
  ScratchDirectory empty;
  WriteFile("ZELTA.CFG", "");
  BinaryResult none = UpdateIn(empty, "NODELIST");
  EXPECT_EQ(none.exit_status, 53);
  EXPECT_NE(none.output.find("File: NODELIST.???"), std::string::npos) << none.output;
  // Nor a directory to hold them: the failure names the lists, as the classic run names its list.
  BinaryResult no_directory = UpdateIn(empty, "nodes/FSXNET");
  EXPECT_EQ(no_directory.exit_status, 76);
  EXPECT_NE(no_directory.output.find("File: nodes/FSXNET.???"), std::string::npos)
      << no_directory.output;
}

// What a run is made from is judged by its bytes, never by file times: unzip, tar, cp -p and
// rsync -t deliver a changed file with an older time, and a generator rewrites an unchanged one
// with a new time. A changed byte of any input writes the small list again and runs the
// after-steps; a file regenerated with the same bytes changes nothing.
TEST(UpdateEndToEnd, AnyChangedByteOfAnInputAndNothingElseWritesTheSmallListAgain) {
  const std::map<std::string, std::string> edits = {
      {"ZELTA.CFG", "\r\n"},
      {"ZELTA.CTL", "REGION,99\r\n"},
      {"POINTS.LST", ",132,Point,Town,Me,-Unpublished-,300\r\n"},
  };
  for (const std::string edited : {"ZELTA.CFG", "ZELTA.CTL", "POINTS.LST", "NODELIST.352"}) {
    SCOPED_TRACE(edited);
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", CrLf({"INCLUDE", "POINTS.LST", "SHELL echo delivered >>shell.log"}));
    WriteFile("ZELTA.CTL", CrLf({"REGION,13"}));
    WriteFile("POINTS.LST", CrLf({",131,Point,Town,Me,-Unpublished-,300"}));
    const std::string list = TinyList("December 18, 2026", 352);
    WriteFile("NODELIST.352", list);
    ASSERT_EQ(UpdateIn(dir, "NODELIST").exit_status, 0);
    // The points are read after the list's lines, into the small list only.
    EXPECT_EQ(ReadFile("NODELIST.352"), list);
    EXPECT_EQ(Count(ReadFile("NODELIST.ZLT"), ",131,Point,"), 1);
    EXPECT_EQ(ReadFile("shell.log"), "delivered\n");
    // Written again with the same bytes and a new time: nothing to do.
    WriteFile(edited, ReadFile(edited));
    EXPECT_EQ(UpdateIn(dir, "NODELIST").output, "");
    EXPECT_EQ(ReadFile("shell.log"), "delivered\n");
    // Changed, and given a time older than the small list's.
    std::string changed = edited == "NODELIST.352"
                              ? TinyList("December 18, 2026", 352, " corrected")
                              : ReadFile(edited) + edits.at(edited);
    WriteFile(edited, changed);
    SetBack(edited, 48);
    BinaryResult again = RunZelta(dir.path(), {"--update", "NODELIST", "--max-age", "100000"});
    EXPECT_EQ(again.exit_status, 0);
    EXPECT_EQ(again.output.find("is up to date."), std::string::npos) << again.output;
    EXPECT_NE(again.output.find("Adding POINTS.LST to NODELIST.352"), std::string::npos)
        << again.output;
    EXPECT_EQ(Count(ReadFile("NODELIST.ZLT"), ",131,Point,"), 1);
    EXPECT_EQ(ReadFile("shell.log"), "delivered\ndelivered\n");
    // A small list changed by hand is made again too.
    WriteFile("NODELIST.ZLT", "emptied\r\n");
    EXPECT_EQ(UpdateIn(dir, "NODELIST").exit_status, 0);
    EXPECT_EQ(Count(ReadFile("NODELIST.ZLT"), ",131,Point,"), 1);
  }
}

// The file system's clock moves in ticks of some milliseconds, and a catch-up often writes the new
// list and its small list within one: a list of the small list's own time is the one it was made
// from, and the next day is quiet.
TEST(UpdateEndToEnd, AListOfTheSmallListsOwnTimeIsUpToDate) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", CrLf({"NOCOMMENTS"}));
  WriteFile("ZELTA.CTL", CrLf({"REGION,13"}));
  WriteFile("NODELIST.352", TinyList("December 18, 2026", 352));
  SetBack("ZELTA.CFG", 2);
  SetBack("ZELTA.CTL", 2);
  ASSERT_EQ(UpdateIn(dir, "NODELIST").exit_status, 0);
  fs::last_write_time("NODELIST.352", fs::last_write_time("NODELIST.ZLT"));
  BinaryResult quiet_day = RunZelta(dir.path(), {"--update", "NODELIST", "--max-age", "100000"});
  EXPECT_EQ(quiet_day.exit_status, 0);
  EXPECT_NE(quiet_day.output.find("NODELIST.352 is up to date."), std::string::npos)
      << quiet_day.output;
}

TEST(UpdateEndToEnd, ArgumentsInAnyOrderAndMistakesShowTheUsage) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", CrLf({"NOCOMMENTS"}));
  WriteFile("ZELTA.CTL", CrLf({"REGION,13"}));
  WriteFile("NODELIST.352", TinyList("December 18, 2026", 352));
  const std::vector<std::vector<std::string>> mistakes = {
      {"--update"},
      {"--update", "NODELIST", "OTHER"},
      {"--update", "NODELIST", "--max-age"},
      {"--update", "NODELIST", "--max-age", "two"},
      {"--update", "NODELIST", "--max-age", "-1"},
      {"--update", "NODELIST", "--wait", "soon"},
      {"--update", "NODELIST", "--loud"},
  };
  for (const std::vector<std::string>& arguments : mistakes) {
    BinaryResult result = RunZelta(dir.path(), arguments);
    EXPECT_EQ(result.exit_status, 2) << arguments.back();
    EXPECT_EQ(result.output,
              "usage: zelta [--quiet] [--report] [--dry-run] [--max-age DAYS] [--wait SECONDS] "
              "--update NAME\n");
  }
  EXPECT_EQ(DirectoryContents(dir.path()).count("NODELIST.ZLT"), 0u);
  BinaryResult result =
      RunZelta(dir.path(), {"--max-age", "100000", "--quiet", "--update", "NODELIST.345"});
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_TRUE(ReadFile("NODELIST.ZLT").starts_with(";A NODELIST.352 "));
}

// Two files fit the list: the one under the classic name goes first, whatever the other is
// called; once it is applied the other no longer fits.
TEST(UpdateEndToEnd, TheClassicNameIsTriedBeforeTheRestInNameOrder) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", CrLf({"NOCOMMENTS"}));
  WriteFile("ZELTA.CTL", CrLf({"REGION,13"}));
  const std::string list = TinyList("December 18, 2026", 352);
  WriteFile("NODELIST.352", list);
  const std::string first_line = Lines(list)[0];
  const std::string classic = TinyList("December 25, 2026", 359, " (classic)");
  const std::string other = TinyList("December 25, 2026", 359, " (other)");
  auto diff_to = [&](const std::string& target) {
    std::vector<std::string> lines = Lines(target);
    std::vector<std::string> diff = {first_line, "D5", "A" + std::to_string(lines.size())};
    diff.insert(diff.end(), lines.begin(), lines.end());
    return CrLf(diff);
  };
  WriteFile("A.DIF", diff_to(other));
  WriteFile("NODEDIFF.359", diff_to(classic));
  BinaryResult result = RunZelta(dir.path(), {"--update", "NODELIST", "--max-age", "100000"});
  ASSERT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(Lines(ReadFile("NODELIST.359")), Lines(classic));
  EXPECT_EQ(Count(result.output, "Applying "), 1) << result.output;
  // Without the classic one, the other is found by its content.
  fs::remove("NODEDIFF.359");
  fs::remove("NODELIST.359");
  result = RunZelta(dir.path(), {"--update", "NODELIST", "--max-age", "100000"});
  ASSERT_EQ(result.exit_status, 0) << result.output;
  EXPECT_NE(result.output.find("Applying A.DIF to NODELIST.352 to make NODELIST.359"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(Lines(ReadFile("NODELIST.359")), Lines(other));
}

// An archive that cannot be read is passed over when only its content could have made it a
// nodediff, and ends the run when it has the name of this list's nodediff.
TEST(UpdateEndToEnd, AnUnreadableArchiveEndsTheRunOnlyUnderANodediffsName) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", CrLf({"NOCOMMENTS"}));
  WriteFile("ZELTA.CTL", CrLf({"REGION,13"}));
  WriteFile("NODELIST.352", TinyList("December 18, 2026", 352));
  WriteFile("OTHER.Z01", "PK\x03\x04 not really an archive");
  EXPECT_EQ(UpdateIn(dir, "NODELIST").exit_status, 0);
  WriteFile("NODEDIFF.Z59", "PK\x03\x04 not really an archive");
  BinaryResult result = UpdateIn(dir, "NODELIST");
  EXPECT_EQ(result.exit_status, 66);
  // Named once, with why.
  EXPECT_NE(result.output.find("\nNODEDIFF.Z59: the archive cannot be read ("), std::string::npos)
      << result.output;
}

// ARC and ARJ archives, which the archive library does not read, are told by their first bytes
// and named as such: under this list's nodediff's name they end the run with 66, under another
// name they are passed over, and named when the list grows old; never taken for an empty file.
TEST(UpdateEndToEnd, AnArcOrArjArchiveIsNamedAsOneThatCannotBeRead) {
  struct Case {
    std::string kind;
    std::string bytes;
  };
  // The first bytes of each, as their archivers write them, with a stored member after them.
  const std::string member = "NODEDIFF.359";
  const std::vector<Case> cases = {
      {"ARC", std::string("\x1A\x02", 2) + member + std::string(1, '\0') + "member's bytes"},
      {"ARJ", std::string("\x60\xEA\x22\x00", 4) + "header and member"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", CrLf({"NOCOMMENTS"}));
    WriteFile("ZELTA.CTL", CrLf({"REGION,13"}));
    WriteFile("NODELIST.352", TinyList("December 18, 2026", 352));
    const std::string why = ": an " + c.kind + " archive, which zelta cannot read";

    WriteFile("NODEDIFF." + c.kind, c.bytes);
    EXPECT_EQ(UpdateIn(dir, "NODELIST").exit_status, 0);
    BinaryResult old = RunZelta(dir.path(), {"--update", "NODELIST", "--max-age", "1"});
    EXPECT_EQ(old.exit_status, 77);
    EXPECT_NE(old.output.find("Passed over NODEDIFF." + c.kind + why), std::string::npos)
        << old.output;

    const std::string archived = "NODEDIFF." + c.kind.substr(0, 1) + "59";
    WriteFile(archived, c.bytes);
    BinaryResult awaited = UpdateIn(dir, "NODELIST");
    EXPECT_EQ(awaited.exit_status, 66);
    EXPECT_NE(awaited.output.find(archived + why), std::string::npos) << awaited.output;
  }
}

}  // namespace
}  // namespace zelta::testing
