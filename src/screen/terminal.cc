#include "screen/terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/signals.h"

namespace zelta {

namespace {

// The one terminal height below the screen's that still shows it, less its blank first row.
constexpr int kShortTerminalRows = 24;

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;  // a break key pressed while the terminal was busy
    if (put <= 0) return;  // the screen is not a file of the run: nothing to report
    bytes.remove_prefix(static_cast<size_t>(put));
  }
}

bool IsBlank(unsigned char byte) { return byte == ' ' || byte == 0x00; }

// 0x00 looks like a blank, so the terminal need not be told of one written over the other.
unsigned char VisibleByte(unsigned char byte) { return byte == 0x00 ? ' ' : byte; }

std::string RowGlyphs(const Screen& screen, int row, int first_column, int last_column) {
  std::string out;
  for (int c = first_column; c <= last_column; ++c) out += Cp437Glyph(screen.Cell(row, c));
  return out;
}

}  // namespace

std::string ScreenAsText(const Screen& screen) {
  int last_row = 0;
  std::array<int, kScreenRows + 1> last_column{};
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = kScreenColumns; c >= 1; --c) {
      if (!IsBlank(screen.Cell(r, c))) {
        last_column[r] = c;
        last_row = r;
        break;
      }
    }
  }
  std::string out;
  for (int r = 1; r <= last_row; ++r) out += RowGlyphs(screen, r, 1, last_column[r]) + "\n";
  return out;
}

// The whole terminal is cleared once: a larger one would otherwise show old output around the
// screen, and the shell's prompt would come back in the middle of it.
TerminalView::TerminalView(int fd, PaceClock& clock, int terminal_rows)
    : fd_(fd), clock_(clock), first_row_(terminal_rows < kScreenRows ? 2 : 1) {
  ForgetShown(' ');
  CatchJobControl(true);
  Send("\x1b[?25l\x1b[2J");
}

TerminalView::~TerminalView() { CatchJobControl(false); }

void TerminalView::Update(const Screen& screen, const DirtyRows& rows) {
  pending_.Merge(rows);
  ActOnJobControl(screen);
  if (!pending_.Any()) return;
  if (last_sent_ && clock_.Now() - *last_sent_ < kUpdateInterval) return;
  SendChanges(screen);
}

void TerminalView::ShowNow(const Screen& screen) {
  ActOnJobControl(screen);
  SendChanges(screen);
}

void TerminalView::Suspend(const Screen& screen) {
  ActOnJobControl(screen);
  SendChanges(screen);
  HandBack(screen, false);
  // The stop key stops zelta with its command, as it would any program waiting for one.
  CatchJobControl(false);
}

void TerminalView::Resume(const Screen&) {
  CatchJobControl(true);
  // The command may have written anywhere; its output stays until zelta writes over it.
  ForgetShown(kUnknown);
  cursor_row_ = 0;
  Send("\x1b[?25l");
}

void TerminalView::Finish(const Screen& screen, const ProgramEnded&) {
  SendChanges(screen);
  HandBack(screen, true);
}

// A stop is acted on where the model is whole, so the terminal can be left current and usable;
// after a continue whatever ran meanwhile may have written anywhere, so all of it is drawn anew.
void TerminalView::ActOnJobControl(const Screen& screen) {
  bool stopped = TakeStopRequest();
  if (stopped) {
    SendChanges(screen);
    HandBack(screen, true);
    StopUntilContinued();
  }
  if (TakeContinued() || stopped) TakeBack(screen);
}

void TerminalView::SendChanges(const Screen& screen) {
  std::string out = TakeChanges(screen);
  if (out.empty()) return;
  Send(out);
  last_sent_ = clock_.Now();
}

std::string TerminalView::TakeChanges(const Screen& screen) {
  std::string out;
  for (int r = first_row_; r <= kScreenRows; ++r) {
    if (pending_.Has(r)) AppendRowChanges(out, screen, r);
  }
  pending_.Reset();
  return out;
}

// Runs of changed cells, each placed once unless the cursor stands there already. A short stretch
// of unchanged cells between two runs (the blanks between the words of a message) goes out with
// them where its glyphs cost fewer bytes than placing the cursor anew; the terminal shows those
// cells as they were.
void TerminalView::AppendRowChanges(std::string& out, const Screen& screen, int row) {
  int last = pending_.last(row);
  for (int column = pending_.first(row); column <= last; ++column) {
    if (!Differs(screen, row, column)) continue;
    int end = column;
    for (;;) {
      size_t gap_bytes = 0;
      int next = end + 1;
      for (; next <= last && !Differs(screen, row, next); ++next) {
        gap_bytes += Cp437Glyph(screen.Cell(row, next)).size();
      }
      if (next > last || gap_bytes > PlaceCursor(row, next).size()) break;
      end = next;
    }
    if (cursor_row_ != row || cursor_column_ != column) out += PlaceCursor(row, column);
    out += RowGlyphs(screen, row, column, end);
    for (int c = column; c <= end; ++c) shown_[row - 1][c - 1] = VisibleByte(screen.Cell(row, c));
    // Past column 80 a terminal's cursor waits to wrap: where it stands is not known then.
    cursor_row_ = end < kScreenColumns ? row : 0;
    cursor_column_ = end + 1;
    column = end;
  }
}

bool TerminalView::Differs(const Screen& screen, int row, int column) const {
  return shown_[row - 1][column - 1] != VisibleByte(screen.Cell(row, column));
}

// The model's row `row` on the terminal; rows above the terminal's first show on its first.
std::string TerminalView::PlaceCursor(int row, int column) const {
  int terminal_row = std::max(row - first_row_ + 1, 1);
  if (column == 1) return "\x1b[" + std::to_string(terminal_row) + "H";
  return "\x1b[" + std::to_string(terminal_row) + ";" + std::to_string(column) + "H";
}

// The cursor is shown where the model's stands. With `clear_rest_of_row`, what follows it on its
// row is cleared, so that the shell's next line does not stand on top of old progress text.
void TerminalView::HandBack(const Screen& screen, bool clear_rest_of_row) {
  std::string out = PlaceCursor(screen.row, screen.column);
  if (clear_rest_of_row) {
    out += "\x1b[K";
    if (screen.row >= first_row_) {
      for (int c = screen.column; c <= kScreenColumns; ++c) shown_[screen.row - 1][c - 1] = ' ';
    }
  }
  Send(out + "\x1b[?25h");
  cursor_row_ = 0;
}

void TerminalView::TakeBack(const Screen& screen) {
  ForgetShown(' ');
  for (int r = 1; r <= kScreenRows; ++r) pending_.MarkRow(r);
  cursor_row_ = 0;
  Send("\x1b[?25l\x1b[2J" + TakeChanges(screen));
  last_sent_ = clock_.Now();
}

void TerminalView::ForgetShown(ShownCell cell) {
  for (auto& row : shown_) row.fill(cell);
}

void TerminalView::Send(const std::string& bytes) { WriteAll(fd_, bytes); }

void TextView::Finish(const Screen& screen, const ProgramEnded& ended) {
  bool clean = ended.exit_status == 0 && ended.signal_number == 0;
  if (quiet_ && clean) return;
  WriteAll(fd_, ScreenAsText(screen));
}

std::unique_ptr<ScreenView> MakeScreenView(PaceClock& clock, bool quiet) {
  const char* term = std::getenv("TERM");
  struct winsize size = {};
  bool live = isatty(STDOUT_FILENO) && term != nullptr && std::strcmp(term, "dumb") != 0 &&
              ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row >= kShortTerminalRows &&
              size.ws_col >= kScreenColumns;
  if (live) return std::make_unique<TerminalView>(STDOUT_FILENO, clock, size.ws_row);
  return std::make_unique<TextView>(STDOUT_FILENO, quiet);
}

void DiscardTypeahead() {
  if (isatty(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
}

}  // namespace zelta
