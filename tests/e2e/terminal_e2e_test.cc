// zelta on a terminal: run under a pseudo-terminal, its output read back as a terminal would show
// it. Bytes from the nodelist that a terminal would obey must arrive as glyphs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "helpers/binary_run.h"
#include "helpers/pty_run.h"
#include "helpers/scratch.h"
#include "helpers/terminal_grid.h"

namespace zelta::testing {
namespace {

constexpr int kRows = 30;  // bigger than the screen: only the top-left 80 x 25 is drawn
constexpr int kColumns = 100;

const std::string kSource = ZELTA_SOURCE_DIR;

// Every test here runs zelta on a pseudo-terminal, which a chroot or container may not offer.
class TerminalEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string missing = PseudoTerminalMissing(); !missing.empty()) GTEST_SKIP() << missing;
  }
};

// The terminal after `stream`, with every fault reported.
TerminalGrid Shown(const std::string& stream, int rows, int columns) {
  TerminalGrid grid(rows, columns);
  grid.Feed(stream);
  for (const std::string& fault : grid.faults) ADD_FAILURE() << fault;
  return grid;
}

TEST_F(TerminalEndToEnd, BannerAndFinalMessageStandInPlaceAndTheCursorComesBack) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", "");
  WriteFile("ZELTA.CTL", "");
  WriteFile("NODELIST.123", CrLf({";A first line", "ZONE\x1b[2J,1,Zone",
                                  "Region,1\x1b]0;owned\x07,Region", ",1,Node"}));
  PtyResult run = RunUnderPty(dir.path(), {"NODELIST.123"}, kRows, kColumns);
  ASSERT_TRUE(WIFEXITED(run.status)) << run.stream;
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
// final message on row 17 leaves the command's row 20 alone. Row 18, where the cursor ends and the
// shell's prompt will stand, is cleared.
TEST_F(TerminalEndToEnd, ACommandsOutputStaysVisibleAfterIt) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", CrLf({"SHELL printf '\\033[18;5HCOMMAND-TEXT\\033[20;5HCOMMAND-TEXT'"}));
  WriteFile("ZELTA.CTL", "");
  WriteFile("NODELIST.123", CrLf({";A first line"}));
  PtyResult run = RunUnderPty(dir.path(), {"NODELIST.123"}, kRows, kColumns);
  ASSERT_TRUE(WIFEXITED(run.status)) << run.stream;
  TerminalGrid grid(kRows, kColumns);
  grid.Feed(run.stream);
  EXPECT_EQ(grid.Row(17), "Processing Complete. No Errors.");
  EXPECT_EQ(grid.Row(18), "");
  EXPECT_EQ(grid.Row(20), "    COMMAND-TEXT");
}

// The bundled sample week, in the current directory.
void WriteSampleWeek() {
  for (const auto& [name, bytes] : DirectoryContents(kSource + "/sample")) WriteFile(name, bytes);
}

// A list whose include files make the messages scroll the window, with a zone whose dots fill
// several rows.
void WriteBusyList() {
  std::vector<std::string> config = {"KEEPHOST"};
  for (int i = 1; i <= 20; ++i) {
    std::string name = "POINTS." + std::to_string(100 + i);
    WriteFile(name, CrLf({";S local point list " + std::to_string(i)}));
    config.insert(config.end(), {"INCLUDE", name});
  }
  WriteFile("ZELTA.CFG", CrLf(config));
  WriteFile("ZELTA.CTL", CrLf({"REGION,13", "HOST,260,"}));
  std::vector<std::string> nodelist = {";A Busy Network Nodelist -- Day number 123", "Zone,2,Zone"};
  nodelist.insert(nodelist.end(), 300, ",1,Node,Town,Sysop,1-555-555-0100,9600,CM,XA");
  nodelist.insert(nodelist.end(), {"Region,13,Region", "Host,260,Net", ",1,Node"});
  WriteFile("NODELIST.123", CrLf(nodelist));
}

// The screen a terminal shows at the end of a run is the one the text view writes, on every
// terminal that can show it and with or without --quiet, but for the cursor's row, which is
// cleared from the cursor on for the shell's prompt. On a terminal of 24 rows the screen's blank
// first row is left out.
TEST_F(TerminalEndToEnd, TheFinalScreenIsTheTextViewsOnEveryTerminal) {
  struct Case {
    const char* name;
    void (*write_files)();
    const char* nodelist;
    int rows;
    int columns;
    bool quiet;
  };
  const Case cases[] = {
      {"sample 80x25", WriteSampleWeek, "NODELIST.351", 25, 80, false},
      {"sample 80x24", WriteSampleWeek, "NODELIST.351", 24, 80, false},
      {"sample 100x30 quiet", WriteSampleWeek, "NODELIST.351", 30, 100, true},
      {"busy 80x25", WriteBusyList, "NODELIST.123", 25, 80, false},
      {"busy 120x24", WriteBusyList, "NODELIST.123", 24, 120, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    {
      ScratchDirectory dir;
      c.write_files();
      BinaryResult result = RunZelta(dir.path(), {c.nodelist});
      ASSERT_EQ(result.exit_status, 0) << result.output;
      text = result.output;
    }
    ScratchDirectory dir;
    c.write_files();
    std::vector<std::string> arguments = {c.nodelist};
    if (c.quiet) arguments.insert(arguments.begin(), "--quiet");
    PtyResult run = RunUnderPty(dir.path(), arguments, c.rows, c.columns);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.stream;
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    TerminalGrid grid = Shown(run.stream, c.rows, c.columns);
    int skipped = c.rows == 24 ? 1 : 0;
    for (int r = 1; r <= 25 - skipped; ++r) {
      std::string wanted = ScreenRow(text, r + skipped);
      if (r == grid.cursor_row) wanted = wanted.substr(0, grid.cursor_column - 1);
      EXPECT_EQ(grid.Row(r), wanted) << "row " << r;
    }
    EXPECT_TRUE(grid.cursor_visible);
    EXPECT_EQ(grid.cursor_row, 18 - skipped);
    EXPECT_EQ(grid.cursor_column, 1);
  }
}

// zelta waits in the open of ZELTA.CFG, a FIFO, until the test has sent its signal; the FIFO is
// then replaced by an empty file, which the open made again finds.
struct HeldAtTheConfigFile {
  HeldAtTheConfigFile() {
    WriteFile("ZELTA.CTL", "");
    WriteFile("NODELIST.123", CrLf({";A first line", "Zone,1,Zone", "Region,10,Region"}));
    WriteFile("EMPTY.CFG", "");
    held = mkfifo("ZELTA.CFG", 0644) == 0;
  }
  void Release() { std::rename("EMPTY.CFG", "ZELTA.CFG"); }
  bool held;
};

// Ctrl+Z: the terminal is left current, with the cursor shown, before zelta stops; after `fg` the
// cursor is hidden again and the whole screen drawn anew over the shell's lines.
TEST_F(TerminalEndToEnd, AStopLeavesTheTerminalUsableAndTheContinueRedrawsIt) {
  if (!std::ifstream("/proc/self/syscall")) GTEST_SKIP() << "no /proc/PID/syscall here";
  ScratchDirectory dir;
  HeldAtTheConfigFile config;
  ASSERT_TRUE(config.held);
  PtyRun run(dir.path(), {"NODELIST.123"}, 25, 80);
  ASSERT_GT(run.pid(), 0);
  ASSERT_TRUE(WaitUntilBlocked(run.pid(), SYS_openat));
  config.Release();
  kill(run.pid(), SIGTSTP);
  ASSERT_TRUE(run.WaitForStop()) << run.stream();

  TerminalGrid grid = Shown(run.ReadAvailable(), 25, 80);
  EXPECT_EQ(grid.Row(2), "ZELTA, V1.00");
  EXPECT_EQ(grid.Row(4), "Checking .CFG");
  // The stop was acted on once "Checking .CFG" was in the model: the rest of its row is cleared
  // for the shell's lines.
  EXPECT_TRUE(grid.cursor_visible);
  EXPECT_EQ(grid.cursor_row, 4);
  EXPECT_EQ(grid.cursor_column, 14);

  run.Continue();
  int status = run.WaitForEnd();
  ASSERT_TRUE(WIFEXITED(status)) << run.stream();
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string after = run.ReadAvailable();
  grid.Feed(after);
  for (const std::string& fault : grid.faults) ADD_FAILURE() << fault;
  EXPECT_NE(after.find("\x1b[?25l\x1b[2J"), std::string::npos) << after;
  EXPECT_EQ(grid.Row(4), "Checking .CFG");
  EXPECT_EQ(grid.Row(5), "Adding Admin to ZELTA.ZLT");
  EXPECT_EQ(grid.Row(17), "Processing Complete. No Errors.");
  for (int r = 20; r <= 22; ++r) EXPECT_EQ(grid.Row(r), "") << "the shell's line " << r;
  EXPECT_TRUE(grid.cursor_visible);
}

// Where the stop key cannot stop zelta (it leads the terminal's session, as when a terminal window
// runs it), the terminal it left usable for the stop is taken back: cursor hidden, screen whole.
TEST_F(TerminalEndToEnd, AStopKeyThatCannotStopZeltaLeavesTheRunAsItWas) {
  if (!std::ifstream("/proc/self/syscall")) GTEST_SKIP() << "no /proc/PID/syscall here";
  ScratchDirectory dir;
  HeldAtTheConfigFile config;
  ASSERT_TRUE(config.held);
  PtyRun run(dir.path(), {"NODELIST.123"}, 25, 80, Session::kLeader);
  ASSERT_GT(run.pid(), 0);
  ASSERT_TRUE(WaitUntilBlocked(run.pid(), SYS_openat));
  config.Release();
  kill(run.pid(), SIGTSTP);
  int status = run.WaitForEnd();
  ASSERT_TRUE(WIFEXITED(status)) << run.stream();
  EXPECT_EQ(WEXITSTATUS(status), 0);
  TerminalGrid grid = Shown(run.stream(), 25, 80);
  EXPECT_EQ(grid.Row(4), "Checking .CFG");
  EXPECT_EQ(grid.Row(17), "Processing Complete. No Errors.");
  // Shown for the stop that did not come, hidden again at once, shown at the end.
  const std::vector<std::string> cursor = {"?25l", "?25h", "?25l", "?25h"};
  std::vector<std::string> seen;
  for (const std::string& sequence : grid.sequences) {
    if (sequence.starts_with("?25")) seen.push_back(sequence);
  }
  EXPECT_EQ(seen, cursor);
}

// While a command has the terminal the stop key stops zelta with it at once, and `fg` brings both
// back; the command's own lines are not drawn over.
TEST_F(TerminalEndToEnd, AStopWhileACommandRunsStopsZeltaWithIt) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", CrLf({"SHELL printf '\\033[19;1HCOMMAND'; touch STARTED; "
                               "while [ ! -e GO ]; do sleep 0.02; done"}));
  WriteFile("ZELTA.CTL", "");
  WriteFile("NODELIST.123", CrLf({";A first line"}));
  PtyRun run(dir.path(), {"NODELIST.123"}, 25, 80);
  ASSERT_GT(run.pid(), 0);
  for (int i = 0; i < 500 && !FileExists("STARTED"); ++i) usleep(10000);
  ASSERT_TRUE(FileExists("STARTED")) << run.stream();
  kill(-run.pid(), SIGTSTP);  // as the terminal sends it: to the whole foreground job
  ASSERT_TRUE(run.WaitForStop()) << run.stream();
  WriteFile("GO", "");
  run.Continue();
  int status = run.WaitForEnd();
  ASSERT_TRUE(WIFEXITED(status)) << run.stream();
  TerminalGrid grid = Shown(run.stream(), 25, 80);
  EXPECT_EQ(grid.Row(17), "Processing Complete. No Errors.");
  EXPECT_EQ(grid.Row(19), "COMMAND");
}

// SIGQUIT (Ctrl+\) and SIGTERM end the run with the screen finished and the cursor shown where
// zelta's stood, and zelta dies by the signal, leaving no core file.
TEST_F(TerminalEndToEnd, AQuitOrATerminationLeavesTheCursorShown) {
  if (!std::ifstream("/proc/self/syscall")) GTEST_SKIP() << "no /proc/PID/syscall here";
  for (int signal_number : {SIGQUIT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    ScratchDirectory dir;
    HeldAtTheConfigFile config;
    ASSERT_TRUE(config.held);
    PtyRun run(dir.path(), {"NODELIST.123"}, 25, 80);
    ASSERT_GT(run.pid(), 0);
    ASSERT_TRUE(WaitUntilBlocked(run.pid(), SYS_openat));
    kill(run.pid(), signal_number);
    int status = run.WaitForEnd();
    ASSERT_TRUE(WIFSIGNALED(status)) << run.stream();
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_FALSE(WCOREDUMP(status));
    TerminalGrid grid = Shown(run.stream(), 25, 80);
    EXPECT_EQ(grid.Row(2), "ZELTA, V1.00");
    EXPECT_TRUE(grid.cursor_visible);
    EXPECT_EQ(grid.cursor_row, 4);
    EXPECT_EQ(grid.cursor_column, 1);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      EXPECT_FALSE(entry.path().filename().string().starts_with("core")) << entry.path();
    }
  }
}

}  // namespace
}  // namespace zelta::testing
