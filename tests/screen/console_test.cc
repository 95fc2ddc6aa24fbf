// The 80 x 25 screen model: where text lands, how the window scrolls, and the forms of numbers.
#include "screen/console.h"

#include <gtest/gtest.h>

#include <signal.h>
#include "helpers/in_process_run.h"

#include <cmath>
#include <string>
#include <vector>

#include "base/run_end.h"
#include "base/run_error.h"
#include "host/signals.h"
#include "screen/terminal.h"

namespace zelta::testing {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  ConsoleTest() { console.ClearScreen(); }
  ~ConsoleTest() override { ClearPendingSignal(); }

  // One row of the screen as the cells hold it, trailing blanks removed.
  std::string Row(int row) const {
    std::string text;
    for (int c = 1; c <= kScreenColumns; ++c)
      text += static_cast<char>(console.screen().Cell(row, c));
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  int CursorRow() const { return console.screen().row; }
  int CursorColumn() const { return console.screen().column; }

  SilentView view;
  Console console{view};
};

struct FitCase {
  const char* name;
  int column;     // where the cursor stands on row 5
  int length;     // of a text of "x"
  int first_row;  // where its first character lands
  int first_column;
  int row_after;  // where the cursor stands after it
  int column_after;
};

// A text that does not fit into the rest of the row starts on the next one; the character stored
// in column 80 sends the cursor to the next row.
TEST_F(ConsoleTest, FitRuleAndColumn80) {
  const FitCase cases[] = {
      {"fits", 1, 10, 5, 1, 5, 11},
      {"80 from column 1", 1, 80, 5, 1, 6, 1},
      {"81 from column 1 starts a row lower", 1, 81, 6, 1, 7, 2},
      {"3 at column 78 end the row", 78, 3, 5, 78, 6, 1},
      {"4 at column 78 go to the next row", 78, 4, 6, 1, 6, 5},
      {"empty text at column 80", 80, 0, 5, 80, 5, 80},
      {"1 at column 80", 80, 1, 5, 80, 6, 1},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    console.ClearScreen();
    console.MoveCursor(5, c.column);
    console.PrintText(std::string(static_cast<size_t>(c.length), 'x'));
    if (c.length > 0) {
      EXPECT_EQ(console.screen().Cell(c.first_row, c.first_column), 'x');
    }
    if (c.first_row != 5) {
      EXPECT_EQ(Row(5), "");
    }
    EXPECT_EQ(CursorRow(), c.row_after);
    EXPECT_EQ(CursorColumn(), c.column_after);
  }
  // 80 characters and an EndLine leave an empty row under them.
  console.ClearScreen();
  console.PrintText(std::string(80, 'a'));
  console.EndLine();
  console.PrintText("b");
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(Row(3), "b");
}

TEST_F(ConsoleTest, TabsLineFeedsAndCarriageReturns) {
  struct TabCase {
    int column;
    int column_after;
    int row_after;
  };
  const TabCase cases[] = {{1, 9, 1}, {5, 9, 1}, {9, 17, 1}, {72, 73, 1}, {73, 1, 2}, {80, 1, 2}};
  for (const TabCase& c : cases) {
    SCOPED_TRACE(c.column);
    console.ClearScreen();
    console.MoveCursor(1, c.column);
    console.PrintText("\t");
    EXPECT_EQ(CursorColumn(), c.column_after);
    EXPECT_EQ(CursorRow(), c.row_after);
  }
  console.ClearScreen();
  console.PrintText("A\tB\nC\rD");
  EXPECT_EQ(Row(1), "A       B");
  EXPECT_EQ(Row(2), "C");
  EXPECT_EQ(Row(3), "D");
  // The tab counts as one character for the fit rule, however many blanks it makes.
  console.ClearScreen();
  console.MoveCursor(1, 75);
  console.PrintText("\tZ");
  EXPECT_EQ(Row(2), "Z");
}

// The view is told which cells a print wrote, one span per row, also when the text runs on over
// the end of a row (after starting on the next one, as it does not fit) or is broken by tabs and
// line ends.
struct Span {
  int row;
  int first;
  int last;
  bool operator==(const Span&) const = default;
  friend void PrintTo(const Span& span, std::ostream* out) {
    *out << "row " << span.row << " columns " << span.first << "-" << span.last;
  }
};

TEST(ConsoleView, EachPrintMarksTheCellsItWrote) {
  class SpanView : public SilentView {
   public:
    void Update(const Screen&, const DirtyRows& rows) override {
      spans.clear();
      for (int r = 1; r <= kScreenRows; ++r) {
        if (rows.Has(r)) spans.push_back({r, rows.first(r), rows.last(r)});
      }
    }
    std::vector<Span> spans;
  };
  struct Case {
    const char* name;
    int row;
    int column;
    std::string text;
    std::vector<Span> spans;
  };
  const Case cases[] = {
      {"within a row", 3, 10, "abc", {{3, 10, 12}}},
      {"up to column 80", 3, 71, std::string(10, 'x'), {{3, 71, 80}}},
      {"over the end of rows", 3, 1, std::string(170, 'x'), {{4, 1, 80}, {5, 1, 80}, {6, 1, 10}}},
      {"a tab's blanks", 3, 1, "A\tB", {{3, 1, 9}}},
      {"line ends between", 3, 5, "ab\ncd\re", {{3, 5, 6}, {4, 1, 2}, {5, 1, 1}}},
      {"a line end alone", 3, 5, "\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpanView view;
    Console console(view);
    console.MoveCursor(c.row, c.column);
    console.PrintText(c.text);
    EXPECT_EQ(view.spans, c.spans);
  }
}

TEST_F(ConsoleTest, WindowScrollsOnRows24And25AndRow25IsKept) {
  for (int r = 1; r <= 24; ++r) {
    console.MoveCursor(r, 1);
    console.PrintText("row " + std::to_string(r));
  }
  console.MoveCursor(25, 1);
  console.PrintText("status");
  console.MoveCursor(24, 7);
  console.EndLine();
  EXPECT_EQ(Row(1), "row 2");
  EXPECT_EQ(Row(23), "row 24");
  EXPECT_EQ(Row(24), "");
  EXPECT_EQ(Row(25), "status");
  EXPECT_EQ(CursorRow(), 24);
  EXPECT_EQ(CursorColumn(), 1);

  // A line end on row 25 scrolls the window too and leaves the cursor on row 24.
  console.MoveCursor(24, 1);
  console.PrintText("last");
  console.MoveCursor(25, 10);
  console.EndLine();
  EXPECT_EQ(Row(23), "last");
  EXPECT_EQ(Row(24), "");
  EXPECT_EQ(Row(25), "status");
  EXPECT_EQ(CursorRow(), 24);

  // So does a character stored in column 80 of row 25.
  console.MoveCursor(25, 80);
  console.PrintText("!");
  EXPECT_EQ(Row(22), "last");
  EXPECT_EQ(Row(25), "status" + std::string(73, ' ') + "!");
  EXPECT_EQ(CursorRow(), 24);
}

TEST_F(ConsoleTest, OverwritingLeavesTheEndOfALongerText) {
  console.MoveCursor(17, 1);
  console.PrintText("Checking for Net ,260 Found Host,102");
  console.MoveCursor(17, 1);
  console.PrintText("Processing Complete. No Errors.");
  EXPECT_EQ(Row(17), "Processing Complete. No Errors.t,102");
}

TEST_F(ConsoleTest, MoveCursorLimits) {
  const int accepted[][2] = {{1, 1}, {25, 1}, {25, 80}, {1, 80}};
  for (const auto& place : accepted) {
    console.MoveCursor(place[0], place[1]);
    EXPECT_EQ(CursorRow(), place[0]);
    EXPECT_EQ(CursorColumn(), place[1]);
  }
  console.MoveCursor(3, 4);
  const int refused[][2] = {{26, 1}, {0, 1}, {1, 0}, {1, 81}, {-1, -1}};
  for (const auto& place : refused) {
    SCOPED_TRACE(std::to_string(place[0]) + "," + std::to_string(place[1]));
    try {
      console.MoveCursor(place[0], place[1]);
      ADD_FAILURE() << "accepted";
    } catch (const RunError& error) {
      EXPECT_EQ(error.code(), kInvalidArgument);
    }
    EXPECT_EQ(CursorRow(), 3);
    EXPECT_EQ(CursorColumn(), 4);
  }
}

TEST_F(ConsoleTest, PrintNumberAddsATrailingBlankThatTheFitRuleCounts) {
  console.PrintText("Retry # ");
  console.PrintNumber(1);
  console.EndLine();
  console.PrintText("Err#=");
  console.PrintNumber(53);
  console.EndLine();
  console.PrintNumber(-4);
  EXPECT_EQ(ScreenAsText(console.screen()), "Retry #  1\nErr#= 53\n-4\n");
  EXPECT_EQ(CursorColumn(), 4);

  // " 53 " fits from column 77 but not from column 78.
  console.MoveCursor(10, 77);
  console.PrintNumber(53);
  EXPECT_EQ(Row(10), std::string(76, ' ') + " 53");
  console.MoveCursor(12, 78);
  console.PrintNumber(53);
  EXPECT_EQ(Row(12), "");
  EXPECT_EQ(Row(13), " 53");
}

// A break or a termination is acted on at the start of PrintText and PrintNumber, and nothing is
// written then; the other screen operations do not look at it.
TEST_F(ConsoleTest, PendingSignalEndsTheRunAtTheNextPrint) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal_number);
    console.ClearScreen();
    SetPendingSignal(signal_number);
    console.EndLine();
    console.MoveCursor(3, 1);
    try {
      console.PrintText("never shown");
      ADD_FAILURE() << "the run went on";
    } catch (const ProgramEnded& ended) {
      EXPECT_EQ(ended.signal_number, signal_number);
    }
    SetPendingSignal(signal_number);
    EXPECT_THROW(console.PrintNumber(1), ProgramEnded);
    EXPECT_EQ(ScreenAsText(console.screen()), "");
    ClearPendingSignal();
  }
}

}  // namespace
}  // namespace zelta::testing
