// The region and net look-ups: what they decide and what they show on rows 15 to 18.
#include "settings/selection_file.h"

#include <gtest/gtest.h>

#include <optional>

#include "helpers/in_process_run.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

// One look-up: the selection list, the line from the node list tested against it, and what must
// come back and stand on the screen.
struct LookUpCase {
  const char* name;
  std::vector<std::string> selection;
  std::string line;
  // An empty optional is not equal to false, so a look-up that answers "not listed" for an empty
  // list fails its case.
  std::optional<bool> listed;  // nothing: no entry was compared
  std::string found_row;       // the row "Checking for ..." stands on
  const char* writing_row;     // the row under it; nullptr: not checked
};

// Runs one look-up on a fresh screen and checks its verdict and its two rows.
template <typename LookUp>
void RunCases(const std::vector<LookUpCase>& cases, int first_row, LookUp look_up) {
  for (const LookUpCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    // The list is written anew for each case, before the look-up that reads it.
    WriteFile("ZELTA.CTL", CrLf(c.selection));
    InProcessRun zelta;
    EXPECT_EQ(look_up(zelta.channels, zelta.console, c.line), c.listed);
    // A match can end the look-up before the last entry; the channel must be closed then as well.
    EXPECT_FALSE(zelta.channels.IsOpen(kSelectionChannel));
    std::string screen = zelta.ScreenText();
    EXPECT_EQ(ScreenRow(screen, first_row), c.found_row);
    if (c.writing_row != nullptr) {
      EXPECT_EQ(ScreenRow(screen, first_row + 1), c.writing_row);
    }
  }
}

// The first nine characters of the line are compared with the whole entry, in any case.
// "Region,130,North" is cut to "Region,13", so REGION,13 selects it, while the ten characters of
// REGION,130 can match no line. For a one-digit region the cut takes in the comma, so the entry
// needs it too, unless the line itself ends after eight characters. The row shows the last three
// characters of the entry: ",13" for REGION,13, "130" for REGION,130, "N,1" for REGION,1.
TEST(CheckRegion, ComparesNineCharactersAndShowsOnlyCapitalRegionEntries) {
  const std::string east = "Region,13,East,Town,Coord,1-555-131,2400";
  const std::vector<LookUpCase> cases = {
      {"listed",
       {"REGION,13", "HOST,260"},
       east,
       true,
       "Checking for Region ,13 Found Region,13",
       "Writing REGION,13"},
      {"entries in small letters select but are not shown",
       {"HOST,260", "region,13"},
       east,
       true,
       "Checking for Region  Found Region,13",
       "Writing region,13"},
      {"not listed: Found still shows the line",
       {"REGION,130", "HOST,13"},
       east,
       false,
       "Checking for Region 130 Found Region,13",
       ""},
      {"REGION,13 selects region 130",
       {"REGION,13"},
       "Region,130,North,Town",
       true,
       "Checking for Region ,13 Found Region,13",
       "Writing REGION,13"},
      {"REGION,1 without its comma",
       {"REGION,1"},
       "Region,1,Solo,Town",
       false,
       "Checking for Region N,1 Found Region,1,",
       ""},
      {"REGION,1 with its comma",
       {"REGION,1,"},
       "Region,1,Solo,Town",
       true,
       "Checking for Region ,1, Found Region,1,",
       "Writing REGION,1,"},
      {"a region line of eight characters",
       {"REGION,1"},
       "Region,1",
       true,
       "Checking for Region N,1 Found Region,1",
       "Writing REGION,1"},
      {"trailing blank never matches",
       {"REGION,13 "},
       east,
       false,
       "Checking for Region 13  Found Region,13",
       ""},
      {"an empty line ends the list",
       {"REGION,10", "", "REGION,13"},
       east,
       false,
       "Checking for Region ,10 Found Region,13",
       ""},
      {"empty file leaves the state",
       {},
       east,
       std::nullopt,
       "Checking for Region  Found Region,13",
       ""},
      {"empty first line leaves the state",
       {"", "REGION,13"},
       east,
       std::nullopt,
       "Checking for Region  Found Region,13",
       ""},
  };
  RunCases(cases, 15, CheckRegion);
}

// Here the entry sets the width: the line is cut to the entry's length before the two are
// compared, so host,10 selects net 102 and HOST selects every net. After "Found" stands the line
// as cut for the last entry compared: eight characters for HOST,260, nine for REGION,13. "Checking
// for Net" shows a HOST entry from its fifth character on, so HOST alone shows nothing there.
TEST(CheckNet, ComparesTheEntrysLengthAndShowsEveryHostEntry) {
  const std::string net = "Host,102,Net_102,Town,Coord,1-555-103,2400";
  // With 57 characters, the entry brings the row to column 70 and " Found " to column 77. The 42
  // characters of the net line no longer fit and start row 18, where no "Writing" line follows
  // because the net is not listed.
  const std::string long_entry = "HOST," + std::string(52, 'X');
  const std::vector<LookUpCase> cases = {
      {"not listed: the width of the last entry",
       {"REGION,13", "HOST,260"},
       net,
       false,
       "Checking for Net ,260 Found Host,102",
       ""},
      {"listed",
       {"HOST,102"},
       net,
       true,
       "Checking for Net ,102 Found Host,102",
       "Writing Net of HOST,102"},
      {"a prefix selects",
       {"host,10"},
       net,
       true,
       "Checking for Net ,10 Found Host,10",
       "Writing Net of host,10"},
      {"a trailing comma ends the number",
       {"HOST,10,"},
       net,
       false,
       "Checking for Net ,10, Found Host,102",
       ""},
      {"HOST alone selects every net",
       {"HOST"},
       net,
       true,
       "Checking for Net  Found Host",
       "Writing Net of HOST"},
      {"a region entry is compared but not shown",
       {"REGION,13"},
       net,
       false,
       "Checking for Net  Found Host,102,",
       ""},
      {"trailing blank never matches",
       {"HOST,102 "},
       net,
       false,
       "Checking for Net ,102  Found Host,102,",
       ""},
      {"an empty line ends the list",
       {"HOST,260", "", "HOST,102"},
       net,
       false,
       "Checking for Net ,260 Found Host,102",
       ""},
      {"empty file: Found with nothing after it",
       {},
       net,
       std::nullopt,
       "Checking for Net  Found",
       nullptr},
      {"empty first line", {"", "HOST,102"}, net, std::nullopt, "Checking for Net  Found", ""},
      // Each piece is printed on its own: " Found " fits the row, the line part moves down.
      {"pieces wrap one by one",
       {long_entry},
       net,
       false,
       "Checking for Net ," + std::string(52, 'X') + " Found",
       net.c_str()},
  };
  RunCases(cases, 17, CheckNet);
}

// The three blanks wipe only the columns just behind the new text. "Writing REGION,13" and its
// blanks take 20 of the 30 old characters and leave 10; "Writing Net of HOST,260" and its blanks
// take 26 and leave 4.
TEST(SelectionProgress, WritingLinesEndInThreeBlanksOverTheOldText) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CTL", CrLf({"REGION,13", "HOST,260"}));
  InProcessRun zelta;
  const std::string old_text(30, '#');
  // Rows 16 and 18 are filled before the look-ups, so that what the "Writing" lines leave
  // uncovered can be seen.
  for (int row : {16, 18}) {
    zelta.console.MoveCursor(row, 1);
    zelta.console.PrintText(old_text);
  }
  CheckRegion(zelta.channels, zelta.console, "Region,13,East");
  CheckNet(zelta.channels, zelta.console, "Host,260,Net_260");
  std::string screen = zelta.ScreenText();
  EXPECT_EQ(ScreenRow(screen, 16), "Writing REGION,13   " + std::string(10, '#'));
  EXPECT_EQ(ScreenRow(screen, 18), "Writing Net of HOST,260   " + std::string(4, '#'));
}

// The entry and the blanks after it are printed as separate pieces: an entry of 63 characters
// fills the row to column 78, and only the three blanks, which no longer fit, start the next row.
TEST(SelectionProgress, OnlyTheBlanksOfAFullWritingLineMoveDown) {
  const std::string entry = "HOST,102," + std::string(54, 'X');
  // The expected rows rest on this length: "Writing Net of " has 15 characters, and 15 + 63 ends
  // at column 78, two columns short of room for the three blanks.
  ASSERT_EQ(entry.size(), 63u);
  ScratchDirectory dir;
  WriteFile("ZELTA.CTL", CrLf({entry}));
  InProcessRun zelta;
  const std::string old_text(80, '#');
  // The "Writing" line lands on row 19, not 18, because " Found " has already moved down to row
  // 18; its blanks land on row 20.
  for (int row : {19, 20}) {
    zelta.console.MoveCursor(row, 1);
    zelta.console.PrintText(old_text);
  }
  // The line matches over all 63 characters of the entry, apart from case. Small x's come from the
  // line and capital X's from the entry, so the rows show which of the two each piece was taken
  // from.
  EXPECT_EQ(CheckNet(zelta.channels, zelta.console,
                     "Host,102," + std::string(54, 'x') + ",Town,Coord,1-555-103,2400"),
            true);
  std::vector<std::string> rows = ScreenRows(zelta.ScreenText());
  // The range taken below reaches the twentieth element, so a shorter screen must stop the test
  // here.
  ASSERT_GE(rows.size(), 20u);
  // " Found " does not fit after the shown entry either, and moves down with the line part.
  const std::vector<std::string> expected = {
      "Checking for Net ,102," + std::string(54, 'X'),
      " Found Host,102," + std::string(54, 'x'),
      "Writing Net of " + entry + "##",
      "   " + std::string(77, '#'),
  };
  // Index 16 is screen row 17, the row on which the net look-up starts.
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 16, rows.begin() + 20), expected);
  // The blanks end in column 3 of row 20, so the cursor is on row 21 only if a line end follows
  // them.
  EXPECT_EQ(zelta.console.screen().row, 21);
}

}  // namespace
}  // namespace zelta::testing
