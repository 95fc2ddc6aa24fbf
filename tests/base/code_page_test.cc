// The screen's code page, and text made safe for a terminal by it.
#include "base/code_page.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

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

TEST(WithVisibleControls, ControlsShowAsTheScreenShowsThemAndUtf8Stays) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", "NODELIST.123", "NODELIST.123"},
      {"a title sequence", "x\033]0;pwned\007P.LST", "x←]0;pwned•P.LST"},
      {"line ends, tab and DEL", "a\r\n\tb\x7f", "a♪◙○b⌂"},
      {"UTF-8 letters stay", "Nodeliste-\u00fc\u20ac\U0001F600",
       "Nodeliste-\u00fc\u20ac\U0001F600"},
      {"the no-break space is the first after C1", "\u00a0", "\u00a0"},
      // C1 controls written in UTF-8 (CSI here) steer some terminals as ESC [ does.
      {"C1 in UTF-8", "a\u009b2J", "a┬¢2J"},
      {"a raw CSI byte",
       "a\x9b"
       "2J",
       "a¢2J"},
      {"a cut sequence", "a\xc3", "a├"},
      {"an overlong slash", "\xc0\xaf", "└»"},
      {"a surrogate", "\xed\xa0\x80", "φáÇ"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "⌠ÉÇÇ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string shown = WithVisibleControls(c.bytes);
    EXPECT_EQ(shown, c.shown);
    TerminalGrid grid(1, 80);
    grid.Feed(shown);
    EXPECT_TRUE(grid.faults.empty()) << grid.faults.front();
  }
}

}  // namespace
}  // namespace zelta::testing
