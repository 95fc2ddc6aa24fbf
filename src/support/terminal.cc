/*
 * Shows the screen model in one of two ways, chosen once from what standard output can do. The
 * terminal view sends changed cells as they come, with the cursor hidden from its construction
 * until it is suspended or finished; the text view stays silent and writes the whole screen at the
 * end. Both turn cells into UTF-8 through the same glyph table and write through the same loop.
 */
#include "support/terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zelta {

namespace {

// Code page 437 from 0x00 to 0xFF; 0x00 is drawn as a blank, 0xFF is the no-break space.
constexpr std::string_view kCp437 =
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~⌂"
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

// Cuts the table string into one view per byte value, taking each length from the UTF-8 lead byte:
// ☺ starts with 0xE2 and takes 3 bytes, Ç with 0xC3 and takes 2. The string must hold exactly 256
// code points in order, since one too many or too few shifts the glyphs after it. The views point
// into a constant that lives for the whole run.
std::array<std::string_view, 256> SplitGlyphs() {
  std::array<std::string_view, 256> glyphs{};
  size_t at = 0;
  for (auto& glyph : glyphs) {
    size_t length = 1;
    auto lead = static_cast<unsigned char>(kCp437[at]);
    if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    glyph = kCp437.substr(at, length);
    at += length;
  }
  return glyphs;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;  // a break key pressed while the terminal was busy
    if (put <= 0) return;  // the screen is not a file of the run: nothing to report
    bytes.remove_prefix(static_cast<size_t>(put));
  }
}

bool IsBlank(unsigned char byte) { return byte == ' ' || byte == 0x00; }

std::string RowGlyphs(const Screen& screen, int row, int first_column, int last_column) {
  std::string out;
  for (int c = first_column; c <= last_column; ++c) out += Cp437Glyph(screen.Cell(row, c));
  return out;
}

}  // namespace

std::string_view Cp437Glyph(unsigned char byte) {
  static const std::array<std::string_view, 256> glyphs = SplitGlyphs();
  return glyphs[byte];
}

std::string ScreenAsText(const Screen& screen) {
  int last_row = 0;
  std::array<int, kScreenRows + 1> last_column{};
  for (int r = 1; r <= kScreenRows; ++r) {
    // The scan runs from the right and stops at the first non-blank cell. A blank row keeps 0 as
    // its last column and yields just a line feed, while an entirely blank screen yields no text
    // at all.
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
TerminalView::TerminalView(int fd) : fd_(fd) { Send("\x1b[?25l\x1b[2J"); }

std::string TerminalView::PlaceCursor(const Screen& screen) const {
  return "\x1b[" + std::to_string(screen.row) + ";" + std::to_string(screen.column) + "H";
}

void TerminalView::Send(const std::string& bytes) { WriteAll(fd_, bytes); }

// Each dirty row is sent as one span from its first to its last marked column: columns 5 to 7 of
// row 3 become "ESC[3;5H" and three glyphs. The spans are joined so that they go out together, and
// the cursor may stay where the last one ends, as it is hidden.
void TerminalView::Update(const Screen& screen, const DirtyRows& rows) {
  std::string out;
  for (int r = 1; r <= kScreenRows; ++r) {
    if (!rows.Has(r)) continue;
    out += "\x1b[" + std::to_string(r) + ";" + std::to_string(rows.first(r)) + "H" +
           RowGlyphs(screen, r, rows.first(r), rows.last(r));
  }
  if (!out.empty()) Send(out);
}

void TerminalView::Suspend(const Screen& screen) { Send(PlaceCursor(screen) + "\x1b[?25h"); }

// No cursor move is needed, because each update places its own spans.
void TerminalView::Resume(const Screen&) { Send("\x1b[?25l"); }

void TerminalView::Finish(const Screen& screen) { Send(PlaceCursor(screen) + "\x1b[?25h"); }

void TextView::Finish(const Screen& screen) { WriteAll(fd_, ScreenAsText(screen)); }

std::unique_ptr<ScreenView> MakeScreenView() {
  const char* term = std::getenv("TERM");
  struct winsize size = {};
  // The order matters: term is tested for null before strcmp reads it, and size is read only after
  // ioctl has filled it. A window one row or column too small gets the text view.
  bool live = isatty(STDOUT_FILENO) && term != nullptr && std::strcmp(term, "dumb") != 0 &&
              ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row >= kScreenRows &&
              size.ws_col >= kScreenColumns;
  if (live) return std::make_unique<TerminalView>(STDOUT_FILENO);
  return std::make_unique<TextView>(STDOUT_FILENO);
}

void DiscardTypeahead() {
  // Only a terminal is flushed, and only input received but not yet read.
  if (isatty(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
}

}  // namespace zelta
