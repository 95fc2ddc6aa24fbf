// The two views of the screen: code page 437 glyphs, the plain text written at the end of a run,
// and the stream a terminal receives.
#include "support/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>

#include "helpers/scratch.h"
#include "helpers/terminal_grid.h"

namespace zelta::testing {
namespace {

TEST(Cp437Glyph, EveryByteHasItsOwnPrintableGlyph) {
  for (int byte = 0x20; byte <= 0x7E; ++byte) {
    EXPECT_EQ(Cp437Glyph(static_cast<unsigned char>(byte)),
              std::string(1, static_cast<char>(byte)));
  }
  const std::pair<unsigned char, const char*> samples[] = {
      {0x00, " "}, {0x01, "☺"}, {0x07, "•"}, {0x0A, "◙"},      {0x1A, "→"}, {0x1B, "←"},
      {0x1F, "▼"}, {0x7F, "⌂"}, {0x80, "Ç"}, {0x9B, "¢"},      {0xB0, "░"}, {0xDB, "█"},
      {0xE0, "α"}, {0xFD, "²"}, {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  for (const auto& [byte, glyph] : samples) EXPECT_EQ(Cp437Glyph(byte), glyph) << int(byte);

  // One code point each, none of them a control, and all distinct apart from 0x00 and the blank
  // 0x20 (0xFF is the no-break space, a glyph of its own): a table
  // that slipped by one glyph would fail here.
  std::set<std::string> seen;
  for (int byte = 0; byte <= 0xFF; ++byte) {
    std::string glyph(Cp437Glyph(static_cast<unsigned char>(byte)));
    TerminalGrid grid(1, 80);
    grid.Feed(glyph);
    EXPECT_TRUE(grid.faults.empty()) << byte << ": " << grid.faults.front();
    EXPECT_EQ(grid.cursor_column, 2) << byte;
    if (glyph != " ") {
      EXPECT_TRUE(seen.insert(glyph).second) << byte << " repeats " << glyph;
    }
  }
  EXPECT_EQ(seen.size(), 254u);
}

// Bytes from files anyone can send, shown on the screen.
const std::string kHostileText = std::string(
    "ZONE\x1b[2J\x1b]0;owned\x07\x9b"
    "31m\x00\x7f\xff",
    25);

void FillScreen(Console& console) {
  console.ClearScreen();
  console.EndLine();
  console.PrintText("ZELTA, V1.00");
  console.EndLine();
  console.EndLine();
  console.PrintText(kHostileText);
  console.MoveCursor(17, 1);
  console.PrintText("Processing Complete. No Errors.");
  console.EndLine();
}

TEST(TextView, WritesTheRowsUpToTheLastNonBlankOne) {
  ScratchDirectory dir;
  int fd = open("screen.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  TextView view(fd);
  Console console(view);
  FillScreen(console);
  EXPECT_EQ(ReadFile("screen.txt"), "");  // nothing during the run
  view.Finish(console.screen());
  close(fd);
  std::string rows(12, '\n');
  EXPECT_EQ(ReadFile("screen.txt"), "\nZELTA, V1.00\n\nZONE←[2J←]0;owned•¢31m ⌂\u00A0\n" + rows +
                                        "Processing Complete. No Errors.\n");
}

TEST(TextView, EmptyScreenWritesNothing) {
  Screen screen;
  EXPECT_EQ(ScreenAsText(screen), "");
  screen.cells[24][79] = 'x';
  EXPECT_EQ(ScreenAsText(screen), std::string(24, '\n') + std::string(79, ' ') + "x\n");
}

// The terminal receives only the view's own sequences and glyphs: it hides the cursor first, draws
// the rows in place, and shows the cursor last where the model's cursor stands.
TEST(TerminalView, DrawsTheModelWithItsOwnSequencesOnly) {
  ScratchDirectory dir;
  int fd = open("terminal.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  Screen last;
  {
    TerminalView view(fd);
    Console console(view);
    FillScreen(console);
    last = console.screen();
    view.Finish(console.screen());
  }
  close(fd);
  std::string stream = ReadFile("terminal.out");
  EXPECT_TRUE(stream.starts_with("\x1b[?25l"));
  EXPECT_TRUE(stream.ends_with("\x1b[?25h"));

  TerminalGrid grid(25, 80);
  grid.Feed(stream);
  for (const std::string& fault : grid.faults) ADD_FAILURE() << fault;
  std::string text = ScreenAsText(last);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(grid.Row(r), ScreenRow(text, r)) << "row " << r;
  EXPECT_TRUE(grid.cursor_visible);
  EXPECT_EQ(grid.cursor_row, 18);
  EXPECT_EQ(grid.cursor_column, 1);
}

}  // namespace
}  // namespace zelta::testing
