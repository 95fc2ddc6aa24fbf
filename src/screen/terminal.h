// The two views of the screen model. Only this module writes escape sequences, and every cell goes
// out as its code page 437 glyph in UTF-8, so bytes from a nodelist never drive the terminal.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/code_page.h"
#include "screen/console.h"

namespace zelta {

// Rows 1 up to the last row holding a non-blank cell, trailing blanks removed, each with a line
// feed.
std::string ScreenAsText(const Screen& screen);

// The steady time by which the terminal view paces its updates; tests set it by hand.
class PaceClock {
 public:
  virtual ~PaceClock() = default;
  virtual std::chrono::steady_clock::time_point Now() = 0;
};

class SteadyPaceClock : public PaceClock {
 public:
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
};

// The least time between two updates of the terminal: quick enough to follow the run by eye, rare
// enough that a slow link carries the run's progress and not its every message.
inline constexpr std::chrono::milliseconds kUpdateInterval{100};

// Draws the model live in the terminal's top-left corner, with the cursor hidden: the model's rows
// 1 to 25 on a terminal of 25 rows or more, rows 2 to 25 on one of exactly 24. Changes go out at
// most once per kUpdateInterval, and at once wherever the terminal must be current; an update
// sends only the cells that differ from what the terminal shows.
class TerminalView : public ScreenView {
 public:
  TerminalView(int fd, PaceClock& clock, int terminal_rows = kScreenRows);
  ~TerminalView() override;
  TerminalView(const TerminalView&) = delete;
  TerminalView& operator=(const TerminalView&) = delete;

  void Update(const Screen& screen, const DirtyRows& rows) override;
  void ShowNow(const Screen& screen) override;
  void Suspend(const Screen& screen) override;
  void Resume(const Screen& screen) override;
  // Leaves the cursor where the model's stands, with the rest of its row cleared for the prompt.
  void Finish(const Screen& screen, const ProgramEnded& ended) override;

 private:
  // What a terminal cell shows: a byte as the model holds it, or kUnknown where a command may
  // have written.
  using ShownCell = unsigned short;
  static constexpr ShownCell kUnknown = 0x100;

  void ActOnJobControl(const Screen& screen);
  void SendChanges(const Screen& screen);
  std::string TakeChanges(const Screen& screen);
  void AppendRowChanges(std::string& out, const Screen& screen, int row);
  bool Differs(const Screen& screen, int row, int column) const;
  std::string PlaceCursor(int row, int column) const;
  void HandBack(const Screen& screen, bool clear_rest_of_row);
  void TakeBack(const Screen& screen);
  void ForgetShown(ShownCell cell);
  void Send(const std::string& bytes);

  int fd_;
  PaceClock& clock_;
  int first_row_;  // the model's row drawn on the terminal's first row
  std::array<std::array<ShownCell, kScreenColumns>, kScreenRows> shown_;
  DirtyRows pending_;  // cells changed since the last update went out
  std::optional<std::chrono::steady_clock::time_point> last_sent_;
  // Where the terminal's cursor stands, in model rows; 0 when not known.
  int cursor_row_ = 0;
  int cursor_column_ = 0;
};

// Shows nothing during the run and writes the screen as text when it ends; with `quiet`, only
// when the run does not end with exit status 0.
class TextView : public ScreenView {
 public:
  TextView(int fd, bool quiet) : fd_(fd), quiet_(quiet) {}
  void Update(const Screen&, const DirtyRows&) override {}
  void ShowNow(const Screen&) override {}
  void Suspend(const Screen&) override {}
  void Resume(const Screen&) override {}
  void Finish(const Screen& screen, const ProgramEnded& ended) override;

 private:
  int fd_;
  bool quiet_;
};

// A terminal view when standard output is a terminal that can show the screen (80 columns or
// more, and 24 or more rows), else text.
std::unique_ptr<ScreenView> MakeScreenView(PaceClock& clock, bool quiet);

// Keys typed ahead are dropped when a break ends the run.
void DiscardTypeahead();

}  // namespace zelta
