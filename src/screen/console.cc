/*
 * Turns printed text into changed cells of an in-memory screen and hands them to the view.
 * Printing acts on a pending signal first, then stores the text, marks the touched cells dirty and
 * flushes once, so the view gets a message whole. Moving the cursor changes no cell and flushes
 * nothing.
 */
#include "screen/console.h"

#include <cstring>

#include "base/run_end.h"
#include "base/run_error.h"
#include "host/signals.h"

namespace zelta {

void Screen::Clear() {
  for (auto& line : cells) line.fill(' ');
  row = 1;
  column = 1;
}

void Console::ClearScreen() {
  screen_.Clear();
  for (int r = 1; r <= kScreenRows; ++r) dirty_.MarkRow(r);
  Flush();
}

void Console::MoveCursor(int row, int column) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) {
    throw RunError(kInvalidArgument);
  }
  screen_.row = row;
  screen_.column = column;
}

void Console::PrintText(std::string_view text) {
  ActOnPendingSignal();
  Put(text);
  Flush();
}

void Console::PrintNumber(long double number) {
  ActOnPendingSignal();
  Put(NumberText(number) + " ");
  Flush();
}

void Console::EndLine() {
  LineEnd();
  Flush();
}

void Console::ActOnPendingSignal() {
  int pending = PendingSignal();
  if (pending == 0) return;
  if (IsBreakSignal(pending) && on_break_ != nullptr) on_break_();
  EndBySignal(pending);
}

// At column 75 ten bytes would end at column 84, so they start on the next row; at column 71 they
// end at 80 and stay.
void Console::Put(std::string_view text) {
  // A text that does not fit into the rest of the row starts on the next one.
  if (screen_.column - 1 + static_cast<int>(text.size()) > kScreenColumns) LineEnd();
  while (!text.empty()) {
    size_t ordinary = std::min(text.find_first_of("\t\n\r"), text.size());
    StoreBytes(text.substr(0, ordinary));
    text.remove_prefix(ordinary);
    if (text.empty()) return;
    if (text.front() == '\t') {
      // Tab stops lie at columns 1, 9, 17 and so on: column 8 gives one blank, column 9 gives
      // eight.
      int blanks = 8 - (screen_.column - 1) % 8;
      StoreBytes(std::string_view("        ", static_cast<size_t>(blanks)));
    } else {
      LineEnd();
    }
    text.remove_prefix(1);
  }
}

void Console::StoreBytes(std::string_view bytes) {
  // A run at a time, up to the end of the row; a full row goes on at the start of the next one.
  while (!bytes.empty()) {
    auto room = static_cast<size_t>(kScreenColumns - screen_.column + 1);
    size_t run = std::min(room, bytes.size());
    auto& row = screen_.cells[screen_.row - 1];
    std::memcpy(row.data() + screen_.column - 1, bytes.data(), run);
    // The two ends suffice, since a row's dirty cells are kept as one span; both are marked before
    // LineEnd can move the row.
    dirty_.Mark(screen_.row, screen_.column);
    dirty_.Mark(screen_.row, screen_.column + static_cast<int>(run) - 1);
    bytes.remove_prefix(run);
    if (run == room) {
      LineEnd();
    } else {
      screen_.column += static_cast<int>(run);
    }
  }
}

void Console::LineEnd() {
  screen_.column = 1;
  // From row 24, or from row 25 after MoveCursor, the window scrolls and the cursor lands on row
  // 24; row 25 keeps its text.
  if (screen_.row < kWindowRows) {
    ++screen_.row;
  } else {
    Scroll();
    screen_.row = kWindowRows;
  }
}

void Console::Scroll() {
  for (int r = 1; r < kWindowRows; ++r) screen_.cells[r - 1] = screen_.cells[r];
  screen_.cells[kWindowRows - 1].fill(' ');
  for (int r = 1; r <= kWindowRows; ++r) dirty_.MarkRow(r);
}

void Console::Flush() {
  view_.Update(screen_, dirty_);
  dirty_.Reset();
}

}  // namespace zelta
