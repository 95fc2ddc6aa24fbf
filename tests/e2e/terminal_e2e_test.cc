// zelta on a terminal: run under a pseudo-terminal, its output read back as a terminal would show
// it. Bytes from the nodelist that a terminal would obey must arrive as glyphs.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "helpers/scratch.h"
#include "helpers/terminal_grid.h"

namespace zelta::testing {
namespace {

constexpr int kRows = 30;  // bigger than the screen: only the top-left 80 x 25 is drawn
constexpr int kColumns = 100;

struct PtyResult {
  std::string stream;
  int status = -1;
  bool timed_out = false;
};

PtyResult RunUnderPty(const std::string& directory, const std::string& nodelist) {
  struct winsize size = {};
  size.ws_row = kRows;
  size.ws_col = kColumns;
  int master = -1;
  PtyResult result;
  pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return result;
  if (child == 0) {
    setenv("TERM", "xterm", 1);
    if (chdir(directory.c_str()) != 0) _exit(126);
    execl(ZELTA_BINARY, ZELTA_BINARY, nodelist.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    struct pollfd ready = {master, POLLIN, 0};
    if (std::chrono::steady_clock::now() > deadline) {
      result.timed_out = true;
      kill(child, SIGKILL);
      break;
    }
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[4096];
    ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once the child has gone and closed the terminal
    result.stream.append(buffer, static_cast<size_t>(got));
  }
  close(master);
  waitpid(child, &result.status, 0);
  return result;
}

TEST(TerminalEndToEnd, BannerAndFinalMessageStandInPlaceAndTheCursorComesBack) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", "");
  WriteFile("ZELTA.CTL", "");
  WriteFile("NODELIST.123", CrLf({";A first line", "ZONE\x1b[2J,1,Zone",
                                  "Region,1\x1b]0;owned\x07,Region", ",1,Node"}));
  PtyResult run = RunUnderPty(dir.path(), "NODELIST.123");
  ASSERT_FALSE(run.timed_out) << run.stream;
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);

  // The terminal held older output everywhere before the run.
  TerminalGrid grid(kRows, kColumns);
  for (int r = 1; r <= kRows; ++r) {
    grid.Feed("\x1b[" + std::to_string(r) + ";1H" + std::string(kColumns, '#'));
  }
  grid.sequences.clear();
  grid.Feed(run.stream);
  for (const std::string& fault : grid.faults) ADD_FAILURE() << fault;
  EXPECT_EQ(grid.Row(1), "");
  EXPECT_EQ(grid.Row(2), "ZELTA, V1.00");
  EXPECT_EQ(grid.Row(3), "");
  EXPECT_EQ(grid.Row(17), "Processing Complete. No Errors.");
  for (int r = 26; r <= kRows; ++r) EXPECT_EQ(grid.Row(r), "") << "row " << r;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 81; c <= kColumns; ++c) EXPECT_EQ(grid.Cell(r, c), " ") << r << "," << c;
  }
  // The nodelist's escape bytes were shown, as glyphs.
  bool shown = false;
  for (int r = 1; r <= 25; ++r) shown = shown || grid.Row(r).find("←") != std::string::npos;
  EXPECT_TRUE(shown) << "no nodelist text with its ESC glyph on the screen";

  // Hidden first, shown last, where the model's cursor stands: under the final message.
  ASSERT_FALSE(grid.sequences.empty());
  EXPECT_EQ(grid.sequences.front(), "?25l");
  EXPECT_EQ(grid.sequences.back(), "?25h");
  EXPECT_TRUE(run.stream.ends_with("\x1b[?25h"));
  EXPECT_EQ(grid.cursor_row, 18);
  EXPECT_EQ(grid.cursor_column, 1);
}

// What a SHELL command writes stays on the terminal: zelta redraws only the cells it writes, so the
// final message on row 17 and the line end after it leave the command's row 18 alone.
TEST(TerminalEndToEnd, ACommandsOutputStaysVisibleAfterIt) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", CrLf({"SHELL printf '\\033[18;5HCOMMAND-TEXT'"}));
  WriteFile("ZELTA.CTL", "");
  WriteFile("NODELIST.123", CrLf({";A first line"}));
  PtyResult run = RunUnderPty(dir.path(), "NODELIST.123");
  ASSERT_FALSE(run.timed_out) << run.stream;
  TerminalGrid grid(kRows, kColumns);
  grid.Feed(run.stream);
  EXPECT_EQ(grid.Row(17), "Processing Complete. No Errors.");
  EXPECT_EQ(grid.Row(18), "    COMMAND-TEXT");
}

}  // namespace
}  // namespace zelta::testing
