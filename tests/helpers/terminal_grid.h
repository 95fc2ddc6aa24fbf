// A small model of a VT100-style terminal for tests: it takes the byte stream that zelta writes to
// a terminal, places glyphs in a grid and follows the cursor, and reports every byte or sequence
// that is not one of the few the terminal view is meant to send.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelta::testing {

class TerminalGrid {
 public:
  TerminalGrid(int rows, int columns);

  void Feed(std::string_view bytes);
  // A row's glyphs in UTF-8, trailing blanks removed; rows count from 1.
  std::string Row(int row) const;
  const std::string& Cell(int row, int column) const {
    return cells_[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)];
  }

  int cursor_row = 1;
  int cursor_column = 1;
  bool cursor_visible = true;
  // Raw control bytes, unknown sequences, broken UTF-8 and writes past the right edge.
  std::vector<std::string> faults;
  // The escape sequences met, in order, without their ESC [.
  std::vector<std::string> sequences;

 private:
  void Sequence(std::string_view body);
  void Glyph(std::string_view glyph);

  int rows_;
  int columns_;
  std::vector<std::vector<std::string>> cells_;
};

}  // namespace zelta::testing
