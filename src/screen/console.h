// The 80 x 25 text screen of the run, kept as a model in memory. Rows 1 to 24 scroll; row 25 is
// reached only by MoveCursor. A view shows the model: live on a terminal, or as plain text at the
// end of the run.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

#include "base/run_end.h"
#include "base/text.h"

namespace zelta {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
inline constexpr int kWindowRows = 24;

struct Screen {
  // Cells hold bytes as written; 0x20 is a blank.
  std::array<std::array<unsigned char, kScreenColumns>, kScreenRows> cells;
  int row = 1;
  int column = 1;

  Screen() { Clear(); }
  void Clear();
  unsigned char Cell(int r, int c) const { return cells[r - 1][c - 1]; }
};

// The cells written since the view was last updated, as one span of columns per row. A terminal
// view looks only at these, so what a command wrote elsewhere on the screen stays visible.
class DirtyRows {
 public:
  DirtyRows() { Reset(); }
  void Mark(int row, int column) {
    first_[row] = std::min(first_[row], column);
    last_[row] = std::max(last_[row], column);
  }
  void MarkRow(int row) {
    first_[row] = 1;
    last_[row] = kScreenColumns;
  }
  void Merge(const DirtyRows& other) {
    for (int r = 1; r <= kScreenRows; ++r) {
      first_[r] = std::min(first_[r], other.first_[r]);
      last_[r] = std::max(last_[r], other.last_[r]);
    }
  }
  void Reset() {
    first_.fill(kScreenColumns + 1);
    last_.fill(0);
  }
  bool Has(int row) const { return first_[row] <= last_[row]; }
  bool Any() const {
    for (int r = 1; r <= kScreenRows; ++r) {
      if (Has(r)) return true;
    }
    return false;
  }
  int first(int row) const { return first_[row]; }
  int last(int row) const { return last_[row]; }

 private:
  std::array<int, kScreenRows + 1> first_;  // indexed by row number
  std::array<int, kScreenRows + 1> last_;
};

class ScreenView {
 public:
  virtual ~ScreenView() = default;
  // The cells in `rows` have changed. A view may show them at once or hold them for a later
  // update; every other call below shows what it holds first.
  virtual void Update(const Screen& screen, const DirtyRows& rows) = 0;
  // The run is about to work for a while without printing: what the view shows must be current.
  virtual void ShowNow(const Screen& screen) = 0;
  // A command is about to take the terminal over, or has given it back.
  virtual void Suspend(const Screen& screen) = 0;
  virtual void Resume(const Screen& screen) = 0;
  // The run has ended, as `ended` tells, and its channels are closed.
  virtual void Finish(const Screen& screen, const ProgramEnded& ended) = 0;
};

// What the program does, besides ending, when a break ends the run (drop the keys typed ahead).
using BreakAction = void (*)();

class Console {
 public:
  explicit Console(ScreenView& view, BreakAction on_break = nullptr)
      : view_(view), on_break_(on_break) {}

  void ClearScreen();
  void MoveCursor(int row, int column);  // 5 (kInvalidArgument) outside 1..25 / 1..80
  void PrintText(std::string_view text);
  void PrintNumber(long double number);
  void EndLine();
  // Brings the view up to date before a step that works a while without printing.
  void ShowNow() { view_.ShowNow(screen_); }
  // A pending break or termination ends the run before anything is printed; a step that waits
  // without printing looks here too.
  void ActOnPendingSignal();

  const Screen& screen() const { return screen_; }
  ScreenView& view() { return view_; }

 private:
  void Put(std::string_view text);
  // Stores bytes that are neither tab nor line end along the row from the cursor.
  void StoreBytes(std::string_view bytes);
  void LineEnd();
  void Scroll();
  void Flush();

  ScreenView& view_;
  BreakAction on_break_;
  Screen screen_;
  DirtyRows dirty_;
};

}  // namespace zelta
