// The small list as the operator meets it: the binary run in a fresh directory on a nodelist, its
// configuration and its selection file.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "base/run_error.h"
#include "helpers/binary_run.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

// The header carries the date and time of the run.
const std::string kHeaderPattern = SmallListHeaderPattern("NODELIST.123");

const std::vector<std::string> kExampleNodelist = {
    /*  1 */ ";A Example Nodelist for Friday, December 22, 1989 -- Day number 356",
    /*  2 */ ";S",
    /*  3 */ ";S Zone 1",
    /*  4 */ "Zone,1,North_America,Town,Coord,1-555-121,9600,XA",
    /*  5 */ ",2,Gateway,Town,Sysop,1-555-122,9600,XA",
    /*  6 */ "Region,10,West,Town,Coord,1-555-101,2400",
    /*  7 */ ",100,Indep,Town,Sysop,1-555-102,2400",
    /*  8 */ "Host,102,Net_102,Town,Coord,1-555-103,2400",
    /*  9 */ ",1,Node,Town,Sysop,1-555-104,2400",
    /* 10 */ "Host,260,Net_260,Town,Coord,1-555-260,2400",
    /* 11 */ ";S Net 260 note",
    /* 12 */ ",1,Node,Town,Sysop,1-555-261,2400",
    /* 13 */ "Region,13,East,Town,Coord,1-555-131,2400",
    /* 14 */ ",130,Indep,Town,Sysop,1-555-132,2400",
    /* 15 */ "Host,109,Net_109,Town,Coord,1-555-109,2400",
    /* 16 */ ",1,Node,Town,Sysop,1-555-110,2400",
    /* 17 */ "Zone,2,Europe,Town,Coord,1-555-200,9600,XA",
    /* 18 */ ",2,Gateway,Town,Sysop,1-555-201,9600,XA",
    /* 19 */ "Region,20,North,Town,Coord,1-555-202,2400",
    /* 20 */ ",201,Indep,Town,Sysop,1-555-203,2400",
};

std::string ExampleLines(const std::vector<int>& numbers) {
  std::vector<std::string> lines;
  for (int number : numbers) lines.push_back(kExampleNodelist.at(number - 1));
  return CrLf(lines);
}

// Checks the small list as the header line followed by exactly `rest`.
void ExpectSmallList(const std::string& rest) {
  std::string small = ReadFile("NODELIST.ZLT");
  std::smatch header;
  ASSERT_TRUE(std::regex_search(small, header, std::regex(kHeaderPattern),
                                std::regex_constants::match_continuous))
      << small;
  EXPECT_EQ(small.substr(header.length()), rest);
}

// The driver's messages before the pass follow those of the earlier steps: the rows from the first
// of them down to the zone progress on row 12, blank rows at the end left out.
std::vector<std::string> PassMessages(const std::vector<std::string>& rows) {
  const size_t zone_row = 11;
  for (size_t i = 0; i < rows.size() && i < zone_row; ++i) {
    if (rows[i].rfind("ZELTA will include", 0) == 0 || rows[i].rfind("Adding Admin", 0) == 0) {
      std::vector<std::string> messages(rows.begin() + i, rows.begin() + zone_row);
      while (!messages.empty() && messages.back().empty()) messages.pop_back();
      return messages;
    }
  }
  return {};
}

TEST(SmallListEndToEnd, WorkedExampleWithAndWithoutNoComments) {
  struct Case {
    const char* name;
    std::vector<std::string> config;
    std::vector<int> written;
  };
  const Case cases[] = {
      {"EXCLUDE 2", {"EXCLUDE 2"}, {1, 3, 4, 5, 10, 11, 11, 12, 13, 14, 15, 16}},
      {"EXCLUDE 2 and NOCOMMENTS",
       {"EXCLUDE 2", "NOCOMMENTS"},
       {1, 4, 5, 10, 11, 12, 13, 14, 15, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", CrLf(c.config));
    WriteFile("ZELTA.CTL", CrLf({"REGION,13", "HOST,260"}));
    WriteFile("NODELIST.123", CrLf(kExampleNodelist));
    BinaryResult result = RunZelta(dir.path(), {"NODELIST.123"});
    EXPECT_EQ(result.exit_status, 0);
    ExpectSmallList(ExampleLines(c.written));
    // The look-up rows keep what the last look-up left over the ones before; the final message
    // stands over the last net look-up.
    const std::vector<std::string> screen = {
        /*  1 */ "",
        /*  2 */ "ZELTA, V1.00",
        /*  3 */ "",
        /*  4 */ "Checking .CFG",
        /*  5 */ "Adding Admin to ZELTA.ZLT",
        /*  6 */ "",
        /*  7 */ "",
        /*  8 */ "",
        /*  9 */ "",
        /* 10 */ "",
        /* 11 */ "",
        /* 12 */ "Writing Zonal Admin Nodes. Zone,1",
        /* 13 */ "..",
        /* 14 */ "",
        /* 15 */ "Checking for Region ,13 Found Region,20",
        /* 16 */ "Writing REGION,13",
        /* 17 */ "Processing Complete. No Errors.t,109",
        /* 18 */ "Writing Net of HOST,260",
    };
    EXPECT_EQ(ScreenRows(result.output), screen) << result.output;
  }
}

TEST(SmallListEndToEnd, KeepHostIsAnnouncedBeforeThePass) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", CrLf({"KEEPHOST"}));
  WriteFile("ZELTA.CTL", CrLf({"REGION,13", "HOST,260"}));
  WriteFile("NODELIST.123", CrLf({kExampleNodelist.begin(), kExampleNodelist.begin() + 16}));
  BinaryResult result = RunZelta(dir.path(), {"NODELIST.123"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(PassMessages(ScreenRows(result.output)),
            (std::vector<std::string>{"ZELTA will include Net Hosts AND Regional Independents.",
                                      "Adding Admin to ZELTA.ZLT"}));
  ExpectSmallList(ExampleLines({1, 3, 4, 5, 6, 7, 8, 10, 11, 11, 12, 13, 14, 15, 16}));
}

// A run that fails inside the pass goes no further (the after-steps would delete the nodelist and
// give the small list its name), and the list it was writing never takes the name: last week's
// list stays.
TEST(SmallListEndToEnd, FailuresInThePassKeepLastWeeksList) {
  struct Case {
    const char* name;
    std::vector<std::string> config;
    bool with_selection;
    std::vector<std::string> nodelist;
    int exit_status;
    std::string last_rows;
  };
  const std::string missing =
      "\nA required file was not found in current directory. Ensure\n\n"
      "this program and the nodelist are in the same directory.\n";
  const std::string past_end =
      "\nAn untrapped error has been encountered. Please report the\n"
      "circumstances so that it may be fixed. Err#= 62\n";
  const std::vector<std::string> zone_without_region = {";A Nodelist", "Zone,1,North_America,Town",
                                                        ",2,Gateway,Town", "Host,100,Net_100,Town",
                                                        ",1,Node,Town"};
  const Case cases[] = {
      {"no selection file: 53 at the first region line",
       {"DELETE OLD", "RENAME"},
       false,
       kExampleNodelist,
       53,
       missing + "File: ZELTA.CTL\n"},
      {"a zone without a region line: 62 in the zone copy",
       {"DELETE OLD", "RENAME"},
       true,
       zone_without_region,
       62,
       past_end + "File: NODELIST.123\n"},
      // The example's last region has no host line; with KEEPHOST its head copy runs off the end.
      {"a region without a host line: 62 in the region head copy",
       {"EXCLUDE 2", "KEEPHOST", "DELETE OLD", "RENAME"},
       true,
       kExampleNodelist,
       62,
       past_end + "File: NODELIST.123\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", CrLf(c.config));
    if (c.with_selection) WriteFile("ZELTA.CTL", CrLf({"REGION,13", "HOST,260"}));
    WriteFile("NODELIST.123", CrLf(c.nodelist));
    WriteFile("NODELIST.ZLT", "last week");
    BinaryResult result = RunZelta(dir.path(), {"NODELIST.123"});
    EXPECT_EQ(result.exit_status, c.exit_status);
    ASSERT_GE(result.output.size(), c.last_rows.size());
    EXPECT_EQ(result.output.substr(result.output.size() - c.last_rows.size()), c.last_rows);
    EXPECT_EQ(result.output.find("Processing Complete"), std::string::npos);
    EXPECT_EQ(ReadFile("NODELIST.ZLT"), "last week");
    EXPECT_EQ(ReadFile("NODELIST.123"), CrLf(c.nodelist));
    EXPECT_EQ(DirectoryContents(dir.path()).size(), c.with_selection ? 4u : 3u);
  }
}

// Without ZELTA.CTL the first look-up ends the run: the advice stands under the look-up's own row,
// row 15 for a region line and row 17 for a host line.
TEST(SmallListEndToEnd, AMissingSelectionFileEndsTheRunUnderTheFirstLookUp) {
  const std::vector<std::string> head = {"", "ZELTA, V1.00", "", "Checking .CFG",
                                         "Adding Admin to ZELTA.ZLT"};
  struct Case {
    const char* name;
    std::vector<std::string> nodelist;
    std::vector<std::string> rows_from_6;
  };
  const Case cases[] = {
      {"a region line",
       {";A x", "Zone,1,NA", ",2,Gw", "Region,10,West"},
       {/*  6 */ "", "", "", "", "", "",
        /* 12 */ "Writing Zonal Admin Nodes. Zone,1",
        /* 13 */ "..",
        /* 14 */ "",
        /* 15 */ "Checking for Region",
        /* 16 */ "A required file was not found in current directory. Ensure",
        /* 17 */ "",
        /* 18 */ "this program and the nodelist are in the same directory.",
        /* 19 */ "File: ZELTA.CTL"}},
      {"a host line",
       {";A x", "Host,1,Net"},
       {/*  6 */ "", "", "", "", "", "", "", "", "", "", "",
        /* 17 */ "Checking for Net",
        /* 18 */ "A required file was not found in current directory. Ensure",
        /* 19 */ "",
        /* 20 */ "this program and the nodelist are in the same directory.",
        /* 21 */ "File: ZELTA.CTL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", "");
    WriteFile("NODELIST.123", CrLf(c.nodelist));
    BinaryResult result = RunZelta(dir.path(), {"NODELIST.123"});
    EXPECT_EQ(result.exit_status, kFileNotFound);
    std::vector<std::string> expected = head;
    expected.insert(expected.end(), c.rows_from_6.begin(), c.rows_from_6.end());
    EXPECT_EQ(ScreenRows(result.output), expected) << result.output;
  }
}

// A nodelist whose name already ends in "zlt" would be its own small list, cut to nothing when the
// list is opened: the run is refused before that, in any spelling of the name, and the trap names
// the small list.
TEST(SmallListEndToEnd, ANodelistNamedLikeItsSmallListIsRefused) {
  for (const char* typed : {"NODELIST.ZLT", "nodelist.zlt"}) {
    SCOPED_TRACE(typed);
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", CrLf({"DELETE OLD", "RENAME"}));
    WriteFile("ZELTA.CTL", CrLf({"REGION,13", "HOST,260"}));
    WriteFile("NODELIST.ZLT", CrLf(kExampleNodelist));
    std::map<std::string, std::string> before = DirectoryContents(dir.path());
    BinaryResult result = RunZelta(dir.path(), {typed});
    EXPECT_EQ(result.exit_status, kAccessDenied);
    EXPECT_EQ(
        ScreenRows(result.output),
        (std::vector<std::string>{"", "ZELTA, V1.00", "", "Checking .CFG", "",
                                  "An untrapped error has been encountered. Please report the",
                                  "circumstances so that it may be fixed. Err#= 75",
                                  "File: " + std::string(typed, 9) + "zlt"}))
        << result.output;
    EXPECT_EQ(DirectoryContents(dir.path()), before);
  }
}

}  // namespace
}  // namespace zelta::testing
