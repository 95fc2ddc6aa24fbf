// The seven rules of the small-list pass and their consequences, case by case. Each case names the
// lines of its nodelist (numbered from 1) that the pass must write, in the order written.
#include "nodelist/small_list.h"

#include <gtest/gtest.h>

#include "helpers/in_process_run.h"
#include "helpers/scratch.h"
#include "settings/config_file.h"

namespace zelta::testing {
namespace {

struct PassCase {
  const char* name;
  std::vector<std::string> config;
  std::vector<std::string> selection;
  std::vector<int> written;
};

std::string Listing(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

// Runs the pass over `nodelist` as the driver would after the first line, with the list flags
// read from the case's configuration file, and gives back the lines written.
std::vector<std::string> RunPass(const PassCase& c, const std::vector<std::string>& nodelist) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", CrLf(c.config));
  WriteFile("ZELTA.CTL", CrLf(c.selection));
  WriteFile("NODELIST.IN", CrLf(nodelist));
  InProcessRun zelta;
  ListFlags flags = ReadListFlags(zelta.channels);
  zelta.channels.OpenChannel(kNodelistChannel, "NODELIST.IN", OpenMode::kInput);
  zelta.channels.OpenChannel(kSmallListChannel, "NODELIST.OUT", OpenMode::kOutput);
  PassInput input(zelta.channels);
  BuildSmallList(zelta.run, input, flags);
  zelta.channels.CloseChannel(kSmallListChannel);
  zelta.channels.CloseAll();
  return SplitCrLf(ReadFile("NODELIST.OUT"));
}

void RunCases(const std::vector<std::string>& nodelist, const std::vector<PassCase>& cases) {
  for (const PassCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> expected;
    for (int number : c.written) expected.push_back(nodelist.at(number - 1));
    std::vector<std::string> written = RunPass(c, nodelist);
    EXPECT_EQ(written, expected) << "written:\n"
                                 << Listing(written) << "expected:\n"
                                 << Listing(expected);
  }
}

TEST(SmallListName, TakesTheNodelistNameLessItsLastThreeCharacters) {
  const std::pair<const char*, const char*> cases[] = {
      {"NODELIST.123", "NODELIST.zlt"},
      {"NL/NODELIST.123", "NL/NODELIST.zlt"},
      {"nodelist", "nodelzlt"},
      {"ABC", "zlt"},
  };
  for (const auto& [nodelist, small_list] : cases) EXPECT_EQ(SmallListName(nodelist), small_list);
  try {
    SmallListName("AB");
    ADD_FAILURE() << "a name of two characters gave a small-list name";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), kInvalidArgument);
  }
}

TEST(SmallListPass, SelectionAndComments) {
  const std::vector<std::string> nodelist = {
      /*  1 */ ";S Zone 1 notes",
      /*  2 */ "Zone,1,North_America,Town,Coord,1-555-121,9600,XA",
      /*  3 */ ";S Zone 1 admin note",
      /*  4 */ ",2,Gateway,Town,Sysop,1-555-122,9600,XA",
      /*  5 */ "Region,10,West,Town,Coord,1-555-101,2400",
      /*  6 */ ",100,Indep,Town,Sysop,1-555-102,2400",
      /*  7 */ "Host,26,Net_26,Town,Coord,1-555-026,2400",
      /*  8 */ ",1,Node,Town,Sysop,1-555-027,2400",
      /*  9 */ "Host,260,Net_260,Town,Coord,1-555-260,2400",
      /* 10 */ ";S Net 260 note",
      /* 11 */ ";S",
      /* 12 */ "",
      /* 13 */ ",1,Node,Town,Sysop,1-555-261,2400",
      /* 14 */ "Region,1,Solo,Town,Coord,1-555-011,2400",
      /* 15 */ ",110,Indep,Town,Sysop,1-555-012,2400",
      /* 16 */ "Host,109,Net_109,Town,Coord,1-555-109,2400",
      /* 17 */ ",1,Node,Town,Sysop,1-555-110,2400",
      /* 18 */ "Region,13,East,Town,Coord,1-555-131,2400",
      /* 19 */ ",130,Indep,Town,Sysop,1-555-132,2400",
      /* 20 */ "Host,131,Net_131,Town,Coord,1-555-133,2400",
      /* 21 */ ",1,Node,Town,Sysop,1-555-134,2400",
  };
  // The zone's administrative entries (2 to 4) are copied whatever is selected; its comment once.
  const std::vector<PassCase> cases = {
      {"empty selection: admin entries and long comments", {}, {}, {1, 2, 3, 4, 10}},
      {"empty selection, NOCOMMENTS", {"NOCOMMENTS"}, {}, {2, 3, 4}},
      {"an empty first line selects nothing", {}, {"", "HOST,260,"}, {1, 2, 3, 4, 10}},
      // Inside the net the long comment comes twice (as a comment and as a line of the net), the
      // short one and the empty line once; NetListed then carries into region 1's independent
      // entry, not its region line.
      {"one net", {}, {"HOST,260,"}, {1, 2, 3, 4, 9, 10, 10, 11, 12, 13, 15}},
      {"one net, NOCOMMENTS", {"NOCOMMENTS"}, {"HOST,260,"}, {2, 3, 4, 9, 10, 11, 12, 13, 15}},
      {"HOST,26 selects nets 26 and 260",
       {},
       {"HOST,26"},
       {1, 2, 3, 4, 7, 8, 9, 10, 10, 11, 12, 13, 15}},
      {"HOST,26, selects net 26 only", {}, {"HOST,26,"}, {1, 2, 3, 4, 7, 8, 10}},
      {"an empty line hides the entries after it",
       {},
       {"HOST,26,", "", "HOST,260,"},
       {1, 2, 3, 4, 7, 8, 10}},
      {"trailing blank never matches", {}, {"HOST,260, "}, {1, 2, 3, 4, 10}},
      {"REGION,1 without its comma matches nothing", {}, {"REGION,1"}, {1, 2, 3, 4, 10}},
      {"REGION,1, selects region 1 whole", {}, {"REGION,1,"}, {1, 2, 3, 4, 10, 14, 15, 16, 17}},
      {"entries in small letters",
       {},
       {"region,13", "host,260,"},
       {1, 2, 3, 4, 9, 10, 10, 11, 12, 13, 15, 18, 19, 20, 21}},
  };
  RunCases(nodelist, cases);
}

// A comment line of five characters or more is a long comment, written on its own; a shorter one
// only as a line of a selected net.
TEST(SmallListPass, LongCommentsStartAtFiveCharacters) {
  const std::vector<std::string> nodelist = {
      /*  1 */ "Zone,1,North_America,Town,Coord,1-555-121,9600,XA",
      /*  2 */ ",2,Gateway,Town,Sysop,1-555-122,9600,XA",
      /*  3 */ "Region,10,West,Town,Coord,1-555-101,2400",
      /*  4 */ ";S 1",
      /*  5 */ ";S 12",
      /*  6 */ "Host,260,Net_260,Town,Coord,1-555-260,2400",
      /*  7 */ ";S 1",
      /*  8 */ ";S 12",
      /*  9 */ ",1,Node,Town,Sysop,1-555-261,2400",
      /* 10 */ "Host,261,Net_261,Town,Coord,1-555-262,2400",
      /* 11 */ ";S 1",
      /* 12 */ ";S 12",
  };
  const std::vector<PassCase> cases = {
      {"outside a net once, inside twice", {}, {"HOST,260,"}, {1, 2, 5, 6, 7, 8, 8, 9, 12}},
      {"NOCOMMENTS: only as lines of the net", {"NOCOMMENTS"}, {"HOST,260,"}, {1, 2, 6, 7, 8, 9}},
  };
  RunCases(nodelist, cases);
}

TEST(SmallListPass, KeepHost) {
  const std::vector<std::string> nodelist = {
      /*  1 */ "Zone,1,North_America,Town,Coord,1-555-121,9600,XA",
      /*  2 */ ",2,Gateway,Town,Sysop,1-555-122,9600,XA",
      /*  3 */ "Region,10,West,Town,Coord,1-555-101,2400",
      /*  4 */ ",100,Indep,Town,Sysop,1-555-102,2400",
      /*  5 */ ";S Region 10 independents",
      /*  6 */ "Host,101,Net_101,Town,Coord,1-555-103,2400",
      /*  7 */ ",1,Node,Town,Sysop,1-555-104,2400",
      /*  8 */ "Host,102,Net_102,Town,Coord,1-555-105,2400",
      /*  9 */ ",1,Node,Town,Sysop,1-555-106,2400",
      /* 10 */ "Region,11,Central,Town,Coord,1-555-111,2400",
      /* 11 */ ",110,Indep,Town,Sysop,1-555-112,2400",
      /* 12 */ "Host,111,Net_111,Town,Coord,1-555-113,2400",
      /* 13 */ ",1,Node,Town,Sysop,1-555-114,2400",
      /* 14 */ "Host,112,Net_112,Town,Coord,1-555-115,2400",
      /* 15 */ ",1,Node,Town,Sysop,1-555-116,2400",
      /* 16 */ ";S Net 112 note",
  };
  const std::vector<PassCase> cases = {
      {"nothing selected: region heads and host lines alone",
       {"KEEPHOST"},
       {"HOST,999,"},
       {1, 2, 3, 4, 5, 6, 8, 10, 11, 12, 14, 16}},
      {"NOCOMMENTS before KEEPHOST",
       {"NOCOMMENTS", "KEEPHOST"},
       {"HOST,999,"},
       {1, 2, 3, 4, 5, 6, 8, 10, 11, 12, 14}},
      {"NOCOMMENTS after KEEPHOST is not read",
       {"KEEPHOST", "NOCOMMENTS"},
       {"HOST,999,"},
       {1, 2, 3, 4, 5, 6, 8, 10, 11, 12, 14, 16}},
      // The first host line of a region is looked up itself: its net is written whole...
      {"selected first net of a region",
       {"KEEPHOST"},
       {"HOST,111,"},
       {1, 2, 3, 4, 5, 6, 8, 10, 11, 12, 13, 14, 16}},
      // ...and the net before the region does not decide it.
      {"selected net before an unselected first net",
       {"KEEPHOST"},
       {"HOST,102,"},
       {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 14, 16}},
      {"selected region is written once",
       {"KEEPHOST"},
       {"REGION,10"},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16}},
      // No entry compared leaves the zone open, and a host line stands alone only in a region
      // looked up and not selected: only the region heads are written.
      {"empty selection", {"KEEPHOST"}, {}, {1, 2, 3, 4, 5, 10, 11, 16}},
  };
  RunCases(nodelist, cases);
}

TEST(SmallListPass, ZonesAndExclusions) {
  const std::vector<std::string> nodelist = {
      /*  1 */ "Zone,1,North_America,Town,Coord,1-555-121,9600,XA",
      /*  2 */ ",2,Gateway_1,Town,Sysop,1-555-122,9600,XA",
      /*  3 */ "Region,10,West,Town,Coord,1-555-101,2400",
      /*  4 */ "Host,100,Net_100,Town,Coord,1-555-103,2400",
      /*  5 */ ",1,Node,Town,Sysop,1-555-104,2400",
      /*  6 */ "Zone,10,Ten,Town,Coord,1-555-100,9600,XA",
      /*  7 */ ",2,Gateway_10,Town,Sysop,1-555-105,9600,XA",
      /*  8 */ "Region,101,Ten_Region,Town,Coord,1-555-106,2400",
      /*  9 */ "Host,1010,Net_1010,Town,Coord,1-555-107,2400",
      /* 10 */ ",1,Node,Town,Sysop,1-555-108,2400",
      /* 11 */ "Zone,6,Asia,Town,Coord,81-3-555-600,9600,XA",
      /* 12 */ ",2,Gateway_6,Town,Sysop,81-3-555-601,9600,XA",
      /* 13 */ "Region,60,Asean,Town,Coord,65-555-600,2400",
      /* 14 */ "Host,600,Net_600,Town,Coord,65-555-601,2400",
      /* 15 */ "zone,3,Australia,Town,Coord,61-3-555-300,9600,XA",
      /* 16 */ ",2,Gateway_3,Town,Sysop,61-3-555-301,9600,XA",
      /* 17 */ "Region,30,South,Town,Coord,61-3-555-302,2400",
      /* 18 */ "Host,300,Net_300,Town,Coord,61-3-555-303,2400",
      /* 19 */ "Zone,",
      /* 20 */ ",2,Gateway_short,Town,Sysop,1-555-400,9600,XA",
      /* 21 */ "Region,40,Short,Town,Coord,1-555-401,2400",
  };
  const std::vector<PassCase> cases = {
      {"no exclusions", {}, {"HOST,999,"}, {1, 2, 6, 7, 11, 12, 15, 16, 19, 20}},
      {"EXCLUDE 1 takes zone 10, EXCLUDE 6 nothing; a short zone line stays",
       {"EXCLUDE 1", "EXCLUDE 6", "exclude 3"},
       {"HOST,999,"},
       {11, 12, 19, 20}},
      // The excluded zone's head follows the selected net; its region line does not.
      {"NetListed carries into an excluded zone",
       {"EXCLUDE 1"},
       {"HOST,100,"},
       {4, 5, 6, 7, 11, 12, 15, 16, 19, 20}},
  };
  RunCases(nodelist, cases);
}

TEST(SmallListPass, RegionAndHostLinesInAnotherCaseAreOrdinaryLines) {
  const std::vector<std::string> nodelist = {
      /* 1 */ "Zone,1,North_America,Town,Coord,1-555-121,9600,XA",
      /* 2 */ "REGION,10,Capitals,Town,Coord,1-555-101,2400",
      /* 3 */ "Region,13,East,Town,Coord,1-555-131,2400",
      /* 4 */ "host,130,Small_letters,Town,Coord,1-555-132,2400",
      /* 5 */ ",1,Node,Town,Sysop,1-555-133,2400",
      /* 6 */ "Host,131,Net_131,Town,Coord,1-555-134,2400",
      /* 7 */ ",1,Node,Town,Sysop,1-555-135,2400",
  };
  const std::vector<PassCase> cases = {
      // REGION,10 does not stop the zone copy, and host,130 is never looked up.
      {"not selected", {}, {"HOST,130", "REGION,10"}, {1, 2}},
      {"inside a selected region", {}, {"REGION,13"}, {1, 2, 3, 4, 5, 6, 7}},
  };
  RunCases(nodelist, cases);
}

TEST(SmallListPass, ZoneProgressShowsSixCharactersAndADotPerLine) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", "");
  WriteFile("NODELIST.IN",
            CrLf({",3,Rest", ",4,Rest", "Region,100,Next", "Host,1000,Net", ",1,Node"}));
  InProcessRun zelta;
  zelta.channels.OpenChannel(kNodelistChannel, "NODELIST.IN", OpenMode::kInput);
  zelta.channels.OpenChannel(kSmallListChannel, "NODELIST.OUT", OpenMode::kOutput);
  Text line = "Zone,10,Ten,Town,Coord,1-555-100,9600,XA";
  PassInput input(zelta.channels);
  EXPECT_EQ(CopyZoneAdmin(zelta.run, input, line), SectionState::kZoneOpen);
  EXPECT_EQ(line, "Region,100,Next");
  EXPECT_EQ(ScreenRow(zelta.ScreenText(), 12), "Writing Zonal Admin Nodes. Zone,1");
  EXPECT_EQ(ScreenRow(zelta.ScreenText(), 13), "...");
  zelta.channels.CloseChannel(kSmallListChannel);
  zelta.channels.CloseAll();
  EXPECT_EQ(ReadFile("NODELIST.OUT"),
            CrLf({"Zone,10,Ten,Town,Coord,1-555-100,9600,XA", ",3,Rest", ",4,Rest"}));
}

}  // namespace
}  // namespace zelta::testing
