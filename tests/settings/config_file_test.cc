// The list flags and the zone exclusions as the pass reads them from the configuration file.
#include "settings/config_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "helpers/in_process_run.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

TEST(ReadListFlags, DirectivesAreWholeLinesInAnyCaseAndTheScanEndsAtKeepHost) {
  struct Case {
    const char* name;
    std::vector<std::string> config;
    int keep_host;
    int no_comments;
  };
  const Case cases[] = {
      {"empty file", {}, 0, 0},
      {"capitals", {"KEEPHOST"}, 1, 0},
      {"small letters", {"keephost", "nocomments"}, 1, 0},
      {"mixed case", {"KeepHost"}, 1, 0},
      {"leading blank", {" KEEPHOST", "NOCOMMENTS "}, 0, 0},
      {"trailing blank", {"KEEPHOST "}, 0, 0},
      {"NOCOMMENTS after KEEPHOST is never read", {"KEEPHOST", "NOCOMMENTS"}, 1, 0},
      {"NOCOMMENTS before KEEPHOST", {"NOCOMMENTS", "EXCLUDE 2", "KEEPHOST"}, 1, 1},
      {"NOCOMMENTS alone", {"; my list", "NoComments"}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", CrLf(c.config));
    InProcessRun zelta;
    ReadListFlags(zelta.run);
    EXPECT_EQ(zelta.run.flags.keep_host, c.keep_host);
    EXPECT_EQ(zelta.run.flags.no_comments, c.no_comments);
    EXPECT_FALSE(zelta.channels.IsOpen(kConfigChannel));
  }
}

TEST(CheckZone, TheSixthCharacterIsMatchedAgainstTheEightExclusions) {
  struct Case {
    const char* name;
    std::vector<std::string> config;
    std::string zone_line;
    int section_state;
  };
  const Case cases[] = {
      {"no exclusions", {}, "Zone,1,North_America,Town,Coord,1-555-121,9600", kZoneOpen},
      {"another zone excluded", {"EXCLUDE 2"}, "Zone,1,North_America", kZoneOpen},
      {"this zone excluded", {"EXCLUDE 2"}, "Zone,2,Europe", kExcluded},
      {"zone 10 goes by its first digit", {"EXCLUDE 1"}, "Zone,10,Ten", kExcluded},
      {"zone 19 too", {"EXCLUDE 1"}, "Zone,19,Nineteen", kExcluded},
      {"there is no EXCLUDE 6", {"EXCLUDE 6"}, "Zone,6,Asia", kZoneOpen},
      {"no EXCLUDE 10 either", {"EXCLUDE 10"}, "Zone,1,North_America", kZoneOpen},
      {"small letters on both sides", {"exclude 3"}, "zone,3,Australia", kExcluded},
      {"trailing blank", {"EXCLUDE 3 "}, "Zone,3,Australia", kZoneOpen},
      {"leading blank", {" EXCLUDE 3"}, "Zone,3,Australia", kZoneOpen},
      {"the scan goes past other zones' exclusions",
       {"EXCLUDE 1", "KEEPHOST", "EXCLUDE 3"},
       "Zone,3,Australia",
       kExcluded},
      {"zone line of five characters", {"EXCLUDE 1"}, "Zone,", kZoneOpen},
      {"zone line of four characters", {"EXCLUDE 1"}, "ZONE", kZoneOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", CrLf(c.config));
    InProcessRun zelta;
    zelta.run.flags.section_state = kRegionListed;
    CheckZone(zelta.run, c.zone_line);
    EXPECT_EQ(zelta.run.flags.section_state, c.section_state);
    EXPECT_FALSE(zelta.channels.IsOpen(kConfigChannel));
  }
}

// The rule shared by --check and --update: a line that trimmed of blanks and tabs (and, on line
// 1, a byte-order mark) would be a directive, and only such a line.
TEST(MistypedDirective, ALineThatWouldBeADirectiveButForItsEnds) {
  struct Case {
    std::string line;
    int line_number;
    std::optional<std::string> finding;
  };
  const std::string bom = "\xEF\xBB\xBF";
  const Case cases[] = {
      {"APPLY DIFF ", 3, "line 3: \"APPLY DIFF \" is not a directive (a blank at its end)"},
      {" keephost", 1, "line 1: \" keephost\" is not a directive (a blank at its start)"},
      {"\tRENAME\t\t", 2,
       "line 2: \"\tRENAME\t\t\" is not a directive (a tab at its start and tabs at its end)"},
      {"EXCLUDE 2 \t", 4,
       "line 4: \"EXCLUDE 2 \t\" is not a directive (blanks and tabs at its end)"},
      {bom + "INCLUDE", 1,
       "line 1: \"" + bom + "INCLUDE\" is not a directive (a byte-order mark at the file's start)"},
      {bom + " MyNet  ", 1,
       "line 1: \"" + bom +
           " MyNet  \" is not a directive (a byte-order mark at the file's start, a blank at its "
           "start and blanks at its end)"},
      {"  SHELL ls", 5, "line 5: \"  SHELL ls\" is not a directive (blanks at its start)"},
      // A byte-order mark stands only at the file's start; elsewhere it is part of a comment.
      {bom + "INCLUDE", 2, std::nullopt},
      // A SHELL command may end in blanks, and "SHELL" must begin a word to be one.
      {"SHELL ls ", 1, std::nullopt},
      {" shellfish", 1, std::nullopt},
      {"APPLY DIFF", 1, std::nullopt},
      {"Delete Old", 1, std::nullopt},
      {"  ", 1, std::nullopt},
      {"", 1, std::nullopt},
      {" ; APPLY DIFF", 1, std::nullopt},
      {"EXCLUDE 6 ", 1, std::nullopt},
      {"APPLY  DIFF", 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(MistypedDirective(c.line, c.line_number), c.finding);
  }
}

}  // namespace
}  // namespace zelta::testing
