// The two views of the screen: the plain text written at the end of a run, and the stream a
// terminal receives.
#include "screen/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "helpers/scratch.h"
#include "helpers/terminal_grid.h"

namespace zelta::testing {
namespace {

// Bytes from files anyone can send, shown on the screen.
const std::string kHostileText = std::string(
    "ZONE\x1b[2J\x1b]0;owned\x07\x9b"
    "31m\x00\x7f\xff",
    25);

void FillScreen(Console& console) {
  console.ClearScreen();
  console.EndLine();
  console.PrintText("ZELTA, V1.00");
  console.EndLine();
  console.EndLine();
  console.PrintText(kHostileText);
  console.MoveCursor(17, 1);
  console.PrintText("Processing Complete. No Errors.");
  console.EndLine();
}

TEST(TextView, WritesTheRowsUpToTheLastNonBlankOne) {
  ScratchDirectory dir;
  int fd = open("screen.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  TextView view(fd, false);
  Console console(view);
  FillScreen(console);
  EXPECT_EQ(ReadFile("screen.txt"), "");  // nothing during the run
  view.Finish(console.screen(), ProgramEnded{});
  close(fd);
  std::string rows(12, '\n');
  EXPECT_EQ(ReadFile("screen.txt"), "\nZELTA, V1.00\n\nZONE←[2J←]0;owned•¢31m ⌂\u00A0\n" + rows +
                                        "Processing Complete. No Errors.\n");
}

// For cron, which mails whatever a job prints: a quiet run says nothing when it went well.
TEST(TextView, QuietShowsTheScreenOnlyWhenTheRunDidNotEndWithStatus0) {
  struct QuietCase {
    bool quiet;
    ProgramEnded ended;
    bool shown;
  };
  const QuietCase cases[] = {
      {true, {0, 0}, false},      {true, {53, 0}, true}, {true, {2, 0}, true},
      {true, {0, SIGTERM}, true}, {false, {0, 0}, true},
  };
  for (const QuietCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.quiet) + " " + std::to_string(c.ended.exit_status) + " " +
                 std::to_string(c.ended.signal_number));
    ScratchDirectory dir;
    int fd = open("screen.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    TextView view(fd, c.quiet);
    Console console(view);
    FillScreen(console);
    view.Finish(console.screen(), c.ended);
    close(fd);
    EXPECT_EQ(ReadFile("screen.txt"), c.shown ? ScreenAsText(console.screen()) : "");
  }
}

TEST(TextView, EmptyScreenWritesNothing) {
  Screen screen;
  EXPECT_EQ(ScreenAsText(screen), "");
  screen.cells[24][79] = 'x';
  EXPECT_EQ(ScreenAsText(screen), std::string(24, '\n') + std::string(79, ' ') + "x\n");
}

// Time that moves only when the test says so.
class ManualPaceClock : public PaceClock {
 public:
  std::chrono::steady_clock::time_point Now() override { return now_; }
  void Advance(int milliseconds) { now_ += std::chrono::milliseconds(milliseconds); }

 private:
  std::chrono::steady_clock::time_point now_{};
};

// The stream a terminal view writes, kept in a file and read back piece by piece.
class CapturedTerminal {
 public:
  CapturedTerminal() : fd_(open("terminal.out", O_WRONLY | O_CREAT | O_TRUNC, 0644)) {}
  ~CapturedTerminal() { close(fd_); }
  CapturedTerminal(const CapturedTerminal&) = delete;
  CapturedTerminal& operator=(const CapturedTerminal&) = delete;
  int fd() const { return fd_; }
  std::string All() const { return ReadFile("terminal.out"); }
  // What was written since the last call.
  std::string Take() {
    std::string all = All();
    std::string fresh = all.substr(taken_);
    taken_ = all.size();
    return fresh;
  }

 private:
  int fd_;
  size_t taken_ = 0;
};

class TerminalViewTest : public ::testing::Test {
 protected:
  TerminalViewTest() { terminal.Take(); }

  // The terminal after the whole stream, with every fault reported.
  TerminalGrid Shown(int rows = 25) const {
    TerminalGrid grid(rows, kScreenColumns);
    grid.Feed(terminal.All());
    for (const std::string& fault : grid.faults) ADD_FAILURE() << fault;
    return grid;
  }

  ScratchDirectory dir;
  CapturedTerminal terminal;
  ManualPaceClock clock;
  TerminalView view{terminal.fd(), clock};
  Console console{view};
};

// The terminal receives only the view's own sequences and glyphs: it hides the cursor first, draws
// the rows in place, and shows the cursor last where the model's cursor stands.
TEST_F(TerminalViewTest, DrawsTheModelWithItsOwnSequencesOnly) {
  FillScreen(console);
  view.Finish(console.screen(), ProgramEnded{});
  std::string stream = terminal.All();
  EXPECT_TRUE(stream.starts_with("\x1b[?25l"));
  EXPECT_TRUE(stream.ends_with("\x1b[?25h"));
  TerminalGrid grid = Shown();
  std::string text = ScreenAsText(console.screen());
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(grid.Row(r), ScreenRow(text, r)) << "row " << r;
  EXPECT_TRUE(grid.cursor_visible);
  EXPECT_EQ(grid.cursor_row, 18);
  EXPECT_EQ(grid.cursor_column, 1);
}

// The first change goes out at once; later ones wait until 100 ms have passed since the last
// update, or until the run is about to go quiet.
TEST_F(TerminalViewTest, UpdatesAtMostEvery100MillisecondsAndWhenAskedTo) {
  console.ClearScreen();  // blanks over blanks
  EXPECT_EQ(terminal.Take(), "");
  console.EndLine();
  console.PrintText("ZELTA");
  EXPECT_EQ(terminal.Take(), "\x1b[2HZELTA");
  clock.Advance(50);
  console.PrintText(", V1");
  clock.Advance(49);
  console.PrintText(".0");
  EXPECT_EQ(terminal.Take(), "");
  clock.Advance(1);
  console.PrintText("0");
  // The terminal's cursor already stands behind "ZELTA".
  EXPECT_EQ(terminal.Take(), ", V1.00");

  clock.Advance(10);
  console.EndLine();
  console.EndLine();
  console.PrintText("Checking .CFG");
  EXPECT_EQ(terminal.Take(), "");
  console.ShowNow();
  EXPECT_EQ(terminal.Take(), "\x1b[4HChecking .CFG");
  console.ShowNow();
  EXPECT_EQ(terminal.Take(), "");
  // An update asked for starts the interval again.
  clock.Advance(99);
  console.EndLine();
  console.PrintText("Applying");
  EXPECT_EQ(terminal.Take(), "");
  view.Finish(console.screen(), ProgramEnded{});
  EXPECT_EQ(terminal.Take(), "\x1b[5HApplying\x1b[5;9H\x1b[K\x1b[?25h");
}

// Only cells that differ from what the terminal shows go out; a short stretch of unchanged cells
// between two changes is sent with them when that is cheaper than placing the cursor again.
TEST_F(TerminalViewTest, SendsOnlyTheCellsThatChanged) {
  struct ChangeCase {
    const char* name;
    const char* text;  // written at row 17, column 1
    const char* sent;
  };
  const ChangeCase cases[] = {
      {"first", "Checking for Net ,250 Found Host,102",
       "\x1b[17HChecking for Net ,250 Found Host,102"},
      {"one digit", "Checking for Net ,260 Found Host,102", "\x1b[17;20H6"},
      {"the same text", "Checking for Net ,260 Found Host,102", ""},
      {"two close together", "ChXcXing for Net ,260 Found Host,102", "\x1b[17;3HXcX"},
      {"two far apart", "XhXcXing for Net ,260 Found Host,10X", "\x1b[17HX\x1b[17;36HX"},
      {"a longer text", "XhXcXing for Net ,260 Found Host,10X!", "!"},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    clock.Advance(100);
    console.MoveCursor(17, 1);
    console.PrintText(c.text);
    EXPECT_EQ(terminal.Take(), c.sent);
  }
}

// A scroll moves every row of the model, but rows that hold the same text before and after it
// stay as they are on the terminal.
TEST_F(TerminalViewTest, AScrollSendsOnlyTheRowsItChanged) {
  for (int r = 1; r <= 24; ++r) {
    console.MoveCursor(r, 1);
    console.PrintText(r < 23 ? "same" : "last");
  }
  console.ShowNow();
  terminal.Take();
  clock.Advance(100);
  console.MoveCursor(24, 1);
  console.EndLine();
  EXPECT_EQ(terminal.Take(), "\x1b[22Hlast\x1b[24H    ");
  clock.Advance(100);
  console.ClearScreen();
  console.ShowNow();
  std::string cleared = terminal.Take();
  console.ClearScreen();
  console.ShowNow();
  EXPECT_EQ(terminal.Take(), "");
  TerminalGrid grid = Shown();
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(grid.Row(r), "") << "row " << r << ": " << cleared;
}

// A command starts on a current screen. It may write anywhere: afterwards every cell the run
// writes goes out, even one that held the same character before, and no other.
TEST_F(TerminalViewTest, AfterACommandEveryCellWrittenGoesOut) {
  console.MoveCursor(17, 1);
  console.PrintText("Processing");
  terminal.Take();
  console.MoveCursor(18, 1);
  console.PrintText("old");  // held: sent less than 100 ms after the last update
  EXPECT_EQ(terminal.Take(), "");
  console.MoveCursor(17, 11);
  view.Suspend(console.screen());
  EXPECT_EQ(terminal.Take(), "\x1b[18Hold\x1b[17;11H\x1b[?25h");
  view.Resume(console.screen());
  EXPECT_EQ(terminal.Take(), "\x1b[?25l");
  clock.Advance(100);
  console.MoveCursor(17, 1);
  console.PrintText("Processing Complete.");
  EXPECT_EQ(terminal.Take(), "\x1b[17HProcessing Complete.");
}

// At the end the cursor stands where the model's does, and the rest of its row is cleared for the
// shell's prompt; the text view keeps the row as the model holds it.
TEST_F(TerminalViewTest, FinishClearsTheCursorsRowFromTheCursorOn) {
  console.MoveCursor(18, 1);
  console.PrintText("Writing Net of HOST,260,");
  console.MoveCursor(17, 1);
  console.PrintText("Processing Complete. No Errors.");
  console.EndLine();
  console.MoveCursor(18, 9);
  view.Finish(console.screen(), ProgramEnded{0, SIGTERM});
  EXPECT_TRUE(terminal.All().ends_with("\x1b[18;9H\x1b[K\x1b[?25h"));
  TerminalGrid grid = Shown();
  EXPECT_EQ(grid.Row(17), "Processing Complete. No Errors.");
  EXPECT_EQ(grid.Row(18), "Writing");
  EXPECT_EQ(ScreenRow(ScreenAsText(console.screen()), 18), "Writing Net of HOST,260,");
}

// After a continue the terminal may show anything (the shell's lines, another program's screen):
// the view hides the cursor again and draws the whole model anew.
TEST_F(TerminalViewTest, AContinueRedrawsTheWholeScreen) {
  FillScreen(console);
  console.ShowNow();
  TerminalGrid grid = Shown();
  grid.Feed("\x1b[?25h\x1b[19H$ jobs\x1b[20H[1]+  Stopped    zelta NODELIST.123\x1b[21H$ fg");
  terminal.Take();
  raise(SIGCONT);
  console.PrintText("");
  std::string redraw = terminal.Take();
  EXPECT_TRUE(redraw.starts_with("\x1b[?25l\x1b[2J")) << redraw;
  grid.Feed(redraw);
  for (const std::string& fault : grid.faults) ADD_FAILURE() << fault;
  std::string text = ScreenAsText(console.screen());
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(grid.Row(r), ScreenRow(text, r)) << "row " << r;
  EXPECT_FALSE(grid.cursor_visible);
}

// On a terminal of exactly 24 rows the model's empty first row is left out.
TEST(TerminalView, ATwentyFourRowTerminalShowsTheModelsRows2To25) {
  ScratchDirectory dir;
  CapturedTerminal terminal;
  ManualPaceClock clock;
  TerminalView view(terminal.fd(), clock, 24);
  Console console(view);
  FillScreen(console);
  console.MoveCursor(25, 1);
  console.PrintText("row 25");
  console.MoveCursor(18, 1);
  view.Finish(console.screen(), ProgramEnded{});
  TerminalGrid grid(24, kScreenColumns);
  grid.Feed(terminal.All());
  for (const std::string& fault : grid.faults) ADD_FAILURE() << fault;
  std::string text = ScreenAsText(console.screen());
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(grid.Row(r), ScreenRow(text, r + 1)) << "row " << r;
  EXPECT_EQ(grid.Row(1), "ZELTA, V1.00");
  EXPECT_EQ(grid.Row(24), "row 25");
  EXPECT_EQ(grid.cursor_row, 17);
  EXPECT_EQ(grid.cursor_column, 1);
}

}  // namespace
}  // namespace zelta::testing
