// The list flags and the zone exclusions as the pass reads them from the configuration file.
#include "settings/config_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "helpers/in_process_run.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

// Each line is compared as a whole, with capitals and small letters alike, so one blank before or
// after a directive makes it miss. KEEPHOST stops the scan, so NOCOMMENTS counts only when it
// stands above it. Other lines, such as "; my list" or EXCLUDE 2, are passed over.
TEST(ReadListFlags, DirectivesAreWholeLinesInAnyCaseAndTheScanEndsAtKeepHost) {
  struct Case {
    const char* name;
    std::vector<std::string> config;
    bool keep_host;
    bool no_comments;
  };
  const Case cases[] = {
      {"empty file", {}, false, false},
      {"capitals", {"KEEPHOST"}, true, false},
      {"small letters", {"keephost", "nocomments"}, true, false},
      {"mixed case", {"KeepHost"}, true, false},
      {"leading blank", {" KEEPHOST", "NOCOMMENTS "}, false, false},
      {"trailing blank", {"KEEPHOST "}, false, false},
      {"NOCOMMENTS after KEEPHOST is never read", {"KEEPHOST", "NOCOMMENTS"}, true, false},
      {"NOCOMMENTS before KEEPHOST", {"NOCOMMENTS", "EXCLUDE 2", "KEEPHOST"}, true, true},
      {"NOCOMMENTS alone", {"; my list", "NoComments"}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", CrLf(c.config));
    InProcessRun zelta;
    ListFlags flags = ReadListFlags(zelta.channels);
    EXPECT_EQ(flags.keep_host, c.keep_host);
    EXPECT_EQ(flags.no_comments, c.no_comments);
    // KEEPHOST on the first line leaves the rest of the file unread; the channel has to be closed
    // then too, not only at the end of the file.
    EXPECT_FALSE(zelta.channels.IsOpen(kConfigChannel));
  }
}

// One character decides: "Zone,19,Nineteen" has '1' in sixth place, so EXCLUDE 1 drops zone 19 as
// well as zone 1. The directive itself must be the whole line, which is why EXCLUDE 10 matches
// nothing. A line of five characters or fewer has no sixth one and is kept.
TEST(CheckZone, TheSixthCharacterIsMatchedAgainstTheEightExclusions) {
  struct Case {
    const char* name;
    std::vector<std::string> config;
    std::string zone_line;
    bool excluded;
  };
  // KEEPHOST does not end this scan as it ends the one in ReadListFlags: an EXCLUDE below it still
  // counts.
  const Case cases[] = {
      {"no exclusions", {}, "Zone,1,North_America,Town,Coord,1-555-121,9600", false},
      {"another zone excluded", {"EXCLUDE 2"}, "Zone,1,North_America", false},
      {"this zone excluded", {"EXCLUDE 2"}, "Zone,2,Europe", true},
      {"zone 10 goes by its first digit", {"EXCLUDE 1"}, "Zone,10,Ten", true},
      {"zone 19 too", {"EXCLUDE 1"}, "Zone,19,Nineteen", true},
      {"there is no EXCLUDE 6", {"EXCLUDE 6"}, "Zone,6,Asia", false},
      {"no EXCLUDE 10 either", {"EXCLUDE 10"}, "Zone,1,North_America", false},
      {"small letters on both sides", {"exclude 3"}, "zone,3,Australia", true},
      {"trailing blank", {"EXCLUDE 3 "}, "Zone,3,Australia", false},
      {"leading blank", {" EXCLUDE 3"}, "Zone,3,Australia", false},
      {"the scan goes past other zones' exclusions",
       {"EXCLUDE 1", "KEEPHOST", "EXCLUDE 3"},
       "Zone,3,Australia",
       true},
      {"zone line of five characters", {"EXCLUDE 1"}, "Zone,", false},
      {"zone line of four characters", {"EXCLUDE 1"}, "ZONE", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", CrLf(c.config));
    InProcessRun zelta;
    EXPECT_EQ(CheckZone(zelta.channels, c.zone_line), c.excluded);
    EXPECT_FALSE(zelta.channels.IsOpen(kConfigChannel));
  }
}

// The rule shared by --check and --update: a line read as a directive that is a directive but for
// its ends, or a near miss of one; never an operand line, a comment or a line that carries its
// arguments. Each case judges its line after the lines before it in the file.
TEST(DirectiveReading, MistypedDirectivesAndNearMisses) {
  struct Case {
    std::vector<std::string> before;
    std::string line;
    std::optional<std::string> finding;
  };
  const std::string bom = "\xEF\xBB\xBF";
  const auto at = [](int line_number, const std::string& line, const std::string& why) {
    return "line " + std::to_string(line_number) + ": \"" + line + "\" is not a directive (" + why +
           ")";
  };
  const Case cases[] = {
      // A directive but for its ends.
      {{"", ""}, "APPLY DIFF ", at(3, "APPLY DIFF ", "a blank at its end")},
      {{}, " keephost", at(1, " keephost", "a blank at its start")},
      {{""}, "\tRENAME\t\t", at(2, "\tRENAME\t\t", "a tab at its start and tabs at its end")},
      {{"", "", ""}, "EXCLUDE 2 \t", at(4, "EXCLUDE 2 \t", "blanks and tabs at its end")},
      {{}, bom + "INCLUDE", at(1, "INCLUDE", "a byte-order mark at the file's start")},
      {{},
       bom + " MyNet  ",
       at(1, " MyNet  ",
          "a byte-order mark at the file's start, a blank at its start and blanks at its end")},
      {{}, "  SHELL ls", at(1, "  SHELL ls", "blanks at its start")},
      {{},
       " BINKD NODELIST.ZLT fidonet",
       at(1, " BINKD NODELIST.ZLT fidonet", "a blank at its start")},
      // A directive with more on its line.
      {{},
       "INCLUDE POINTS.LST",
       at(1, "INCLUDE POINTS.LST",
          "INCLUDE with more on its line: the file's name goes on the next line")},
      {{},
       "include:",
       at(1, "include:", "INCLUDE with a colon after it: the file's name goes on the next line")},
      {{},
       "MYNET=260",
       at(1, "MYNET=260", "MYNET with more on its line: the net goes on the next line")},
      {{}, "KEEPHOST yes", at(1, "KEEPHOST yes", "KEEPHOST with more on its line")},
      {{}, "Delete Old\tnow", at(1, "Delete Old\tnow", "DELETE OLD with more on its line")},
      // An exclusion of no zone.
      {{},
       "EXCLUDE 6",
       at(1, "EXCLUDE 6", "EXCLUDE takes one digit, 1 to 5 or 7 to 9: no zone is left out")},
      {{},
       "exclude 10",
       at(1, "exclude 10", "EXCLUDE takes one digit, 1 to 5 or 7 to 9: no zone is left out")},
      {{},
       "EXCLUDE 6 ",
       at(1, "EXCLUDE 6 ", "EXCLUDE takes one digit, 1 to 5 or 7 to 9: no zone is left out")},
      {{},
       "EXCLUDE",
       at(1, "EXCLUDE", "EXCLUDE takes one digit, 1 to 5 or 7 to 9: no zone is left out")},
      // One or two letters or blanks away, in any case.
      {{}, "KEEPHOSTS", at(1, "KEEPHOSTS", "close to KEEPHOST")},
      {{}, "Keep Host", at(1, "Keep Host", "close to KEEPHOST")},
      {{}, "APPLY  DIFF", at(1, "APPLY  DIFF", "close to APPLY DIFF")},
      {{}, "APPLYDIFF", at(1, "APPLYDIFF", "close to APPLY DIFF")},
      {{}, "NO COMMENT", at(1, "NO COMMENT", "close to NOCOMMENTS")},
      {{}, "DELETEOLD ", at(1, "DELETEOLD ", "close to DELETE OLD")},
      {{}, "RENAMED", at(1, "RENAMED", "close to RENAME")},
      {{}, "MY NET", at(1, "MY NET", "close to MYNET")},
      {{}, "INCLUD", at(1, "INCLUD", "close to INCLUDE")},
      {{}, "EXCLUDE:3", at(1, "EXCLUDE:3", "close to EXCLUDE 3")},
      {{}, "SHEL cp NODELIST.ZLT /tmp", at(1, "SHEL cp NODELIST.ZLT /tmp", "close to SHELL")},
      {{}, "SH ELL cp NODELIST.ZLT /tmp", at(1, "SH ELL cp NODELIST.ZLT /tmp", "close to SHELL")},
      {{}, "BINK NODELIST.ZLT fidonet", at(1, "BINK NODELIST.ZLT fidonet", "close to BINKD")},
      // A comment in prose is no command line, even where its first word is close to one.
      {{}, "Kind regards", std::nullopt},
      {{}, "Bind to port 24554", std::nullopt},
      {{}, "Shall we", std::nullopt},
      {{}, "Spell check done", std::nullopt},
      {{}, "Well done", std::nullopt},
      {{}, "SHE cp NODELIST.ZLT /tmp", std::nullopt},
      // Three away is no near miss.
      {{}, "KEEP HOSTS!", std::nullopt},
      {{}, "RENAMEXYZ", std::nullopt},
      // The line after INCLUDE is a file's name, and the line after the first MYNET the net.
      {{"INCLUDE"}, "KEEPHOSTS", std::nullopt},
      {{"include"}, "INCLUDE POINTS.LST", std::nullopt},
      {{"MYNET"}, "MYNET 260", std::nullopt},
      {{"INCLUDE", "MYNET"}, "MYNETS", std::nullopt},
      // The include scan goes on after a name line; a second MYNET is never read.
      {{"INCLUDE", "INCLUDE"}, "KEEPHOSTS", at(3, "KEEPHOSTS", "close to KEEPHOST")},
      {{"MYNET", "260", "MYNET"}, "MYNETS", at(4, "MYNETS", "close to MYNET")},
      {{"KEEPHOST"}, "KEEPHOSTS", at(2, "KEEPHOSTS", "close to KEEPHOST")},
      // A byte-order mark stands only at the file's start; elsewhere it is part of a comment.
      {{""}, bom + "INCLUDE", std::nullopt},
      // Lines that carry their arguments, comments and directives.
      {{}, "SHELL ls ", std::nullopt},
      {{}, "SHELLXls", std::nullopt},
      {{}, " shellfish", std::nullopt},
      {{}, "BINKD NODELIST.ZLT fidonet ", std::nullopt},
      {{}, "binkd", std::nullopt},
      {{}, "; KEEPHOSTS", std::nullopt},
      {{}, "#KEEPHOST", std::nullopt},
      {{}, " ; APPLY DIFF", std::nullopt},
      {{}, "APPLY DIFF", std::nullopt},
      {{}, "Delete Old", std::nullopt},
      {{}, "  ", std::nullopt},
      {{}, "", std::nullopt},
      {{}, "Nodelist of my net", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    DirectiveReading reading;
    for (const std::string& line : c.before) reading.Judge(line);
    EXPECT_EQ(reading.Judge(c.line), c.finding);
  }
}

}  // namespace
}  // namespace zelta::testing
