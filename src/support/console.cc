/*
 * Keeps a screen model of character cells and a cursor, and turns printed text and numbers into
 * changes of it. A print acts on a pending signal first, then stores its bytes, wrapping and
 * scrolling on the way and marking what changed. The closing flush hands model and marks to the
 * view and resets the marks.
 */
#include "support/console.h"

#include <signal.h>

#include <cmath>
#include <cstdio>

#include "support/run_end.h"
#include "support/run_error.h"
#include "support/signals.h"

namespace zelta {

void Screen::Clear() {
  for (auto& line : cells) line.fill(' ');
  row = 1;
  column = 1;
}

// Whole magnitudes below 1e18 fit the integer cast and print in full; others get 15 significant
// digits. A blank takes the place of a plus sign: 3 gives " 3", -2.5 gives "-2.5".
Text NumberText(long double number) {
  if (!std::isfinite(number)) throw RunError(kOverflow);
  char digits[64];
  long double magnitude = std::fabs(number);
  if (magnitude == std::floor(magnitude) && magnitude < 1e18L) {
    std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(magnitude));
  } else {
    std::snprintf(digits, sizeof digits, "%.15Lg", magnitude);
  }
  bool negative = number < 0 && std::string_view(digits) != "0";
  return Text(negative ? "-" : " ") + digits;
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
  if (pending == SIGINT && on_break_ != nullptr) on_break_();
  EndBySignal(pending);
}

void Console::Put(std::string_view text) {
  // A text that does not fit into the rest of the row starts on the next one.
  if (screen_.column - 1 + static_cast<int>(text.size()) > kScreenColumns) LineEnd();
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte == '\t') {
      // From column 10, 9 % 8 is 1, so 7 blanks lead to the stop at column 17.
      int blanks = 8 - (screen_.column - 1) % 8;
      for (int i = 0; i < blanks; ++i) StoreByte(' ');
    } else if (byte == '\n' || byte == '\r') {
      LineEnd();
    } else {
      StoreByte(byte);
    }
  }
}

void Console::StoreByte(unsigned char byte) {
  screen_.cells[screen_.row - 1][screen_.column - 1] = byte;
  dirty_.Mark(screen_.row, screen_.column);
  // The line ends as soon as its last column is filled, so a newline right after it leaves an
  // empty row.
  if (screen_.column == kScreenColumns) {
    LineEnd();
  } else {
    ++screen_.column;
  }
}

void Console::LineEnd() {
  screen_.column = 1;
  if (screen_.row < kWindowRows) {
    ++screen_.row;
  } else {
    // Rows below the window stay put, and a cursor that stood there returns to the last window
    // row.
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
