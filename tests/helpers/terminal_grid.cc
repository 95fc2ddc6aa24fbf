/*
 * Plays a byte stream onto a grid of cells and records what a terminal should not have been sent.
 * Feed cuts the bytes into escape sequences, which Sequence carries out, and characters, which
 * Glyph puts at the cursor. A fault is noted and does not throw, so a test can feed a whole stream
 * and then look at faults, sequences and the rows together. The cursor and the cells carry over
 * from one Feed to the next, but a half-received sequence or character does not.
 */
#include "helpers/terminal_grid.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

namespace zelta::testing {

namespace {

size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return 3;
  // Bytes 0x80 to 0xBF only continue a character, and 0xC0 and 0xC1 could only start overlong
  // forms, so what is left below gets 0.
  if (lead >= 0xC2) return 2;
  return 0;
}

// Digits, at most one ";" among them, and a final "H".
bool IsPlacement(std::string_view body) {
  // "H", "5H" and "12;40H" pass; "1;2;3H" has two separators and fails. Sequence relies on this
  // check to hand std::stoi nothing but digits.
  if (body.empty() || body.back() != 'H') return false;
  int separators = 0;
  for (char c : body.substr(0, body.size() - 1)) {
    if (c == ';') {
      ++separators;
    } else if (!std::isdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return separators <= 1;
}

std::string Hex(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

}  // namespace

TerminalGrid::TerminalGrid(int rows, int columns)
    : rows_(rows),
      columns_(columns),
      cells_(static_cast<size_t>(rows),
             std::vector<std::string>(static_cast<size_t>(columns), " ")) {}

void TerminalGrid::Feed(std::string_view bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte == 0x1B) {
      // ESC [ parameters final-letter; anything else after ESC is a fault.
      size_t end = at + 1;
      if (end >= bytes.size() || bytes[end] != '[') {
        faults.push_back("bare ESC at byte " + std::to_string(at));
        // Only the ESC is skipped; the bytes after it are read again as ordinary text.
        ++at;
        continue;
      }
      ++end;
      while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) ||
                                    bytes[end] == ';' || bytes[end] == '?')) {
        ++end;
      }
      if (end >= bytes.size()) {
        faults.push_back("unfinished sequence at byte " + std::to_string(at));
        break;
      }
      // The body leaves out ESC [ but keeps the final letter: for ESC [2J at 0, end is 3 and the
      // two bytes "2J" are passed on.
      Sequence(bytes.substr(at + 2, end - at - 1));
      at = end + 1;
      continue;
    }
    if (byte < 0x20 || byte == 0x7F) {
      faults.push_back("raw control byte " + Hex(byte) + " at byte " + std::to_string(at));
      ++at;
      continue;
    }
    size_t length = Utf8Length(byte);
    if (length == 0 || at + length > bytes.size()) {
      faults.push_back("broken UTF-8 " + Hex(byte) + " at byte " + std::to_string(at));
      ++at;
      continue;
    }
    std::string_view glyph = bytes.substr(at, length);
    for (size_t i = 1; i < length; ++i) {
      if ((static_cast<unsigned char>(glyph[i]) & 0xC0) != 0x80) {
        faults.push_back("broken UTF-8 at byte " + std::to_string(at));
      }
    }
    // U+0080 to U+009F are the 8-bit controls; a terminal may act on them.
    if (length == 2 && static_cast<unsigned char>(glyph[0]) == 0xC2 &&
        static_cast<unsigned char>(glyph[1]) < 0xA0) {
      faults.push_back("C1 control at byte " + std::to_string(at));
    }
    Glyph(glyph);
    at += length;
  }
}

void TerminalGrid::Sequence(std::string_view body) {
  // Recorded before it is recognised, so an unknown sequence shows up here as well as in faults.
  sequences.emplace_back(body);
  if (body == "?25l") {
    cursor_visible = false;
  } else if (body == "?25h") {
    cursor_visible = true;
  } else if (body == "2J") {
    // Only the cells are cleared; the cursor stays where it was.
    for (auto& row : cells_) std::fill(row.begin(), row.end(), " ");
  } else if (body == "K") {
    // From the cursor to the end of its row.
    if (cursor_row >= 1 && cursor_row <= rows_ && cursor_column >= 1 && cursor_column <= columns_) {
      auto& row = cells_[static_cast<size_t>(cursor_row - 1)];
      // Columns count from 1 and the cursor's own cell is erased too: at column 3 the fill starts
      // at index 2.
      std::fill(row.begin() + cursor_column - 1, row.end(), " ");
    }
  } else if (IsPlacement(body)) {
    // ESC [ row ; column H, either number left out meaning 1.
    std::string_view numbers = body.substr(0, body.size() - 1);
    size_t separator = numbers.find(';');
    // Without a separator the whole text is the row: "5H" goes to row 5, column 1, while ";7H"
    // goes to row 1, column 7.
    std::string_view row = numbers.substr(0, separator);
    std::string_view column =
        separator == std::string_view::npos ? std::string_view() : numbers.substr(separator + 1);
    cursor_row = row.empty() ? 1 : std::stoi(std::string(row));
    cursor_column = column.empty() ? 1 : std::stoi(std::string(column));
    if (cursor_row < 1 || cursor_row > rows_ || cursor_column < 1 || cursor_column > columns_) {
      // The cursor stays outside, so glyphs that follow are faults too until it is placed inside
      // again.
      faults.push_back("cursor placed outside the grid: " + std::string(body));
    }
  } else {
    faults.push_back("unknown sequence ESC[" + std::string(body));
  }
}

void TerminalGrid::Glyph(std::string_view glyph) {
  if (cursor_row < 1 || cursor_row > rows_ || cursor_column < 1 || cursor_column > columns_) {
    faults.push_back("glyph written outside the grid at row " + std::to_string(cursor_row) +
                     ", column " + std::to_string(cursor_column));
    return;
  }
  cells_[static_cast<size_t>(cursor_row - 1)][static_cast<size_t>(cursor_column - 1)] = glyph;
  // Every glyph takes one column and nothing wraps: after column 80 of 80 the cursor stands at 81,
  // which is a fault only if another glyph comes.
  ++cursor_column;
}

std::string TerminalGrid::Row(int row) const {
  std::string text;
  // The row must lie between 1 and the grid's height; it is not checked here. Spaces that were
  // written at the end are trimmed like untouched cells.
  for (const std::string& cell : cells_[static_cast<size_t>(row - 1)]) text += cell;
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

}  // namespace zelta::testing
