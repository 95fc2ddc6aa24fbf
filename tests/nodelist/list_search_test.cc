// Finding a network's lists by what they hold: the names a base stands for, which files of a
// directory are its full lists and which are nodediffs of a list, which list the update starts
// from, and which built list it may name.
#include "nodelist/list_search.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "helpers/archives.h"
#include "helpers/in_process_run.h"
#include "helpers/scratch.h"
#include "helpers/tiny_list.h"

namespace zelta::testing {
namespace {

// The first line of a tiny list, which its nodediffs repeat.
std::string HeaderOf(const std::string& list) { return list.substr(0, list.find("\r\n")); }

const std::string kList352 = TinyList("December 18, 2026", 352);
const std::string kList359 = TinyList("December 25, 2026", 359);

TEST(ListSearchNames, BaseAndDayName) {
  struct Case {
    const char* name;
    const char* base;
  };
  const Case cases[] = {
      {"NODELIST.325", "NODELIST"},
      {"NODELIST", "NODELIST"},
      {"nodes/FSXNET", "nodes/FSXNET"},
      {"nodes/FSXNET.001", "nodes/FSXNET"},
      {"nodelist.007", "nodelist"},
      {"NODELIST.32", "NODELIST.32"},
      {"NODELIST.ABC", "NODELIST.ABC"},
      {"NODELIST.3A5", "NODELIST.3A5"},
      {"NODELIST.1234", "NODELIST.1234"},
      {".325", ".325"},
      {"A.325", "A"},
      {"NODELIST_325", "NODELIST_325"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ListBase(c.name), c.base) << c.name;
  }
  EXPECT_EQ(ListNameForDay("NODELIST", 5), "NODELIST.005");
  EXPECT_EQ(ListNameForDay("NODELIST", 52), "NODELIST.052");
  EXPECT_EQ(ListNameForDay("nodes/FSXNET", 366), "nodes/FSXNET.366");
  EXPECT_EQ(ListBase(ListNameForDay("NODELIST", 1)), "NODELIST");
}

// Every file of a directory that repeats the list's first line and goes on with a command is one
// of its nodediffs, whatever its name, plain or archived; the one the list's name points to is
// tried first, the others in name order.
TEST(ListSearchNodeDiffs, FittingFilesInTheOrderTried) {
  ScratchDirectory dir;
  const std::string header = HeaderOf(kList352);
  WriteFile("NODELIST.352", kList352);
  WriteFile("aaa.txt", CrLf({header, "A\t1", HeaderOf(kList359)}));
  WriteFile("NODEDIFF.359", CrLf({header, "D1", "A1", HeaderOf(kList359), "C4"}));
  WriteFile("mmm", CrLf({header, "A 1", HeaderOf(kList359)}));
  WriteFile("bbb.txt", CrLf({header, "C0"}));
  WriteFile("ccc.txt", CrLf({header}));
  WriteFile("ddd.txt", CrLf({header, ";S a comment", "A1"}));
  WriteFile("eee.txt", CrLf({HeaderOf(kList359), "A1"}));
  WriteFile("fff.txt", CrLf({header + " ", "A1"}));
  WriteArchive("zz.zip", "zip", {{"weekly.dif", CrLf({header, "C5"})}});
  WriteArchive("yy.tar", "ustar", {{"other.txt", CrLf({header, "X1"})}});

  InProcessRun zelta;
  Survey survey = SurveyDirectory(zelta.run, "NODELIST");
  EXPECT_TRUE(survey.unreadable.empty());
  std::vector<std::string> tried;
  for (const NodeDiffNames& names : FittingNodeDiffs(survey, "NODELIST.352", header)) {
    EXPECT_EQ(names.old_name, "NODELIST.352");
    tried.push_back(names.diff_name +
                    (names.archived_member.empty() ? "" : " (" + names.archived_member + ")"));
  }
  EXPECT_EQ(tried,
            (std::vector<std::string>{"NODEDIFF.359", "aaa.txt", "mmm", "zz.zip (weekly.dif)"}));
}

// The list the update starts from, and what it passes over on the way, for the files of a
// directory. The in-process clock stands at 3 January 2027, so 4 January is still taken.
TEST(ListSearchStartList, NewestCompleteListOfTheBase) {
  const std::string cut = kList359.substr(0, kList359.size() - 20);
  const std::string small = CrLf({";A NODELIST.352 Compiled by ZELTA."}) + "\x1A";
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    ArchiveMembers zip;  // written as the archive "delivery.zip" when not empty
    std::optional<std::string> taken;
    std::vector<std::string> refused;  // each "file shown: a part of why"
  };
  const Case cases[] = {
      {"one list", {{"NODELIST.352", kList352}}, {}, "NODELIST.352", {}},
      {"the newest by the stated date, not the name",
       {{"NODELIST.352", kList352}, {"NODELIST.001", kList359}},
       {},
       "NODELIST.001",
       {}},
      {"tomorrow is taken",
       {{"NODELIST.352", kList352}, {"NODELIST.004", TinyList("January 4, 2027", 4)}},
       {},
       "NODELIST.004",
       {}},
      {"after tomorrow is refused",
       {{"NODELIST.352", kList352}, {"NODELIST.005", TinyList("January 5, 2027", 5)}},
       {},
       "NODELIST.352",
       {"NODELIST.005: is dated after tomorrow"}},
      {"a cut list with a wrong CRC is refused",
       {{"NODELIST.352", kList352}, {"NODELIST.359", cut}},
       {},
       "NODELIST.352",
       {"NODELIST.359: (still being written?)"}},
      {"a small list is never taken",
       {{"NODELIST.352", kList352}, {"NODELIST.360", small}},
       {},
       "NODELIST.352",
       {}},
      {"a nodediff named like a list is none",
       {{"NODELIST.352", kList352}, {"NODELIST.359", CrLf({HeaderOf(kList352), "A1"})}},
       {},
       "NODELIST.352",
       {}},
      {"names of other bases are passed over",
       {{"NODELIST.352", kList352},
        {"NODELIST.ABC", kList359},
        {"NODELIST.35", kList359},
        {"OTHERS.359", kList359}},
       {},
       "NODELIST.352",
       {}},
      {"an archived list under any archive name is unpacked",
       {{"NODELIST.352", kList352}},
       {{"NODELIST.359", kList359}},
       "NODELIST.359",
       {}},
      {"an archived cut list is refused",
       {{"NODELIST.352", kList352}},
       {{"NODELIST.359", cut}},
       "NODELIST.352",
       {"delivery.zip (NODELIST.359): the list it holds states CRC"}},
      {"only a cut list: none", {{"NODELIST.359", cut}}, {}, std::nullopt, {"NODELIST.359: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory dir;
    for (const auto& [name, bytes] : c.files) WriteFile(name, bytes);
    if (!c.zip.empty()) WriteArchive("delivery.zip", "zip", c.zip);
    InProcessRun zelta;
    Survey survey = SurveyDirectory(zelta.run, "NODELIST");
    std::vector<Refusal> refused;
    std::optional<StartList> start =
        TakeStartList(zelta.run, "NODELIST", survey, std::nullopt, refused);
    EXPECT_EQ(start ? std::optional<std::string>(start->name) : std::nullopt, c.taken);
    if (start) {
      EXPECT_EQ(start->unpacked, !c.zip.empty() && c.taken == "NODELIST.359");
      EXPECT_TRUE(FileExists(start->name));
    }
    ASSERT_EQ(refused.size(), c.refused.size());
    for (size_t i = 0; i < refused.size(); ++i) {
      size_t colon = c.refused[i].find(": ");
      EXPECT_EQ(refused[i].file, c.refused[i].substr(0, colon));
      EXPECT_NE(refused[i].why.find(c.refused[i].substr(colon + 2)), std::string::npos)
          << refused[i].why;
      EXPECT_EQ(refused[i].code, 65);
    }
  }
}

// With no full list of the base at all the update has nothing to start from: 53, naming the
// lists it looked for.
TEST(ListSearchStartList, NoListAtAllRaises53) {
  ScratchDirectory dir;
  WriteFile("NODELIST.360", CrLf({";A NODELIST.352 Compiled by ZELTA."}));
  WriteFile("NODEDIFF.359", CrLf({HeaderOf(kList352), "A1"}));
  InProcessRun zelta;
  Survey survey = SurveyDirectory(zelta.run, "NODELIST");
  std::vector<Refusal> refused;
  try {
    TakeStartList(zelta.run, "NODELIST", survey, std::nullopt, refused);
    ADD_FAILURE() << "no error";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), kFileNotFound);
    EXPECT_EQ(error.file(), "NODELIST.???");
  }
}

// Every list a catch-up builds moves the date forward and is no later than tomorrow; one that
// states no CRC must keep at least half the lines it was made from.
TEST(ListSearchBuiltList, NameOrRefusal) {
  const std::string current = HeaderOf(kList352);
  struct Case {
    const char* what;
    std::string first_line;
    int64_t lines;
    int64_t old_lines;
    std::string name_or_why;  // the name taken, or a part of the reason for 65
  };
  const Case cases[] = {
      {"no date", ";A list of nothing : 12345", 5, 5, "states no date"},
      {"the same day", current, 5, 5, "no later than"},
      {"an earlier day", HeaderOf(TinyList("December 11, 2026", 345)), 5, 5, "no later than"},
      {"after tomorrow", HeaderOf(TinyList("January 5, 2027", 5)), 5, 5, "after tomorrow"},
      {"no CRC, under half the lines", ";A list for Friday, December 25, 2026", 4, 9,
       "states no CRC and has 4 lines of the 9"},
      {"no CRC, half the lines", ";A list for Friday, December 25, 2026", 5, 10, "NODELIST.359"},
      {"the stated day number", HeaderOf(kList359), 1, 100, "NODELIST.359"},
      // A day number that disagrees could name the list it is made from, and replace it.
      {"a day number against the date", ";A list for December 25, 2026 -- Day number 352 : 1", 5, 5,
       "NODELIST.359"},
      {"tomorrow, by the day of the year", ";A list for Monday, January 4, 2027 : 777", 5, 5,
       "NODELIST.004"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InProcessRun zelta;
    BuiltList built{c.first_line, c.lines, c.old_lines};
    try {
      EXPECT_EQ(NameOfBuiltList(zelta.run, "NODELIST", current, built), c.name_or_why);
    } catch (const RunError& error) {
      EXPECT_EQ(error.code(), kNodeDiffDoesNotFit);
      EXPECT_NE(error.reason().find(c.name_or_why), std::string::npos) << error.reason();
    }
  }
}

}  // namespace
}  // namespace zelta::testing
