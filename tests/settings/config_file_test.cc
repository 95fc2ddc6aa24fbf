// The list flags and the zone exclusions as the pass reads them from the configuration file.
#include "settings/config_file.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zelta::testing
