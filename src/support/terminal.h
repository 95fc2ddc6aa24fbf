// The two views of the screen model. Only this module writes escape sequences, and every cell goes
// out as its code page 437 glyph in UTF-8, so bytes from a nodelist never drive the terminal.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "support/console.h"

namespace zelta {

// The UTF-8 glyph of a byte on the screen (0x00 shows as a blank).
std::string_view Cp437Glyph(unsigned char byte);

// Rows 1 up to the last row holding a non-blank cell, trailing blanks removed, each with a line
// feed.
std::string ScreenAsText(const Screen& screen);

// Draws the model live in the terminal's top-left 80 x 25 area, with the cursor hidden.
class TerminalView : public ScreenView {
 public:
  explicit TerminalView(int fd);
  void Update(const Screen& screen, const DirtyRows& rows) override;
  void Suspend(const Screen& screen) override;
  void Resume(const Screen& screen) override;
  void Finish(const Screen& screen) override;

 private:
  void Send(const std::string& bytes);
  std::string PlaceCursor(const Screen& screen) const;

  int fd_;
};

// Shows nothing during the run and writes the screen as text when it ends.
class TextView : public ScreenView {
 public:
  explicit TextView(int fd) : fd_(fd) {}
  void Update(const Screen&, const DirtyRows&) override {}
  void Suspend(const Screen&) override {}
  void Resume(const Screen&) override {}
  void Finish(const Screen& screen) override;

 private:
  int fd_;
};

// A terminal view when standard output is a terminal that can show the whole screen, else text.
std::unique_ptr<ScreenView> MakeScreenView();

// Keys typed ahead are dropped when a break ends the run.
void DiscardTypeahead();

}  // namespace zelta
