// The line splitter: a file split in runs of any size gives the same lines, the same line ends and
// the same end of data, whether a channel feeds it a block of 128 bytes or a scan one of 64 KB.
#include "files/line_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelta::testing {
namespace {

struct Split {
  std::vector<std::string> lines;
  std::vector<LineEnd> ends;
  size_t data_length = 0;  // bytes taken before the data ended
};

// Feeds `bytes` in runs of `run` bytes, and the physical end after them when no end mark came.
Split SplitInRuns(const std::string& bytes, size_t run) {
  LineSplitter splitter;
  Split split;
  Text line;
  auto take = [&](std::string_view rest) {
    for (;;) {
      LineSplitter::Step step = splitter.Take(rest, line);
      split.data_length += step.used;
      rest.remove_prefix(step.used);
      if (step.outcome == LineSplitter::Outcome::kMore) return false;
      if (step.outcome == LineSplitter::Outcome::kDataEnd) return true;
      split.lines.push_back(line);
      split.ends.push_back(splitter.line_end());
      line.clear();
    }
  };
  for (size_t at = 0; at < bytes.size(); at += run) {
    if (take(std::string_view(bytes).substr(at, run))) return split;
    // A read at a file's end may give nothing: an empty run changes nothing, wherever it comes.
    EXPECT_FALSE(take(std::string_view()));
  }
  LineSplitter::Step last = splitter.TakeDataEnd(line);
  if (last.outcome == LineSplitter::Outcome::kLine) {
    split.lines.push_back(line);
    split.ends.push_back(splitter.line_end());
    EXPECT_EQ(splitter.TakeDataEnd(line).outcome, LineSplitter::Outcome::kDataEnd);
  }
  return split;
}

TEST(LineSplitter, TheSameLinesInRunsOfAnySize) {
  const std::string full(kMaxLineLength, 'a');
  constexpr LineEnd kCrLf = LineEnd::kCrLf;
  constexpr LineEnd kOther = LineEnd::kOther;
  constexpr LineEnd kNone = LineEnd::kNone;
  struct Case {
    const char* name;
    std::string bytes;
    Split expected;
  };
  const std::vector<Case> cases = {
      {"CR LF, CR alone, CR with line feeds",
       "A\r\nB\rC\r\n\n\nD",
       {{"A", "B", "C", "D"}, {kCrLf, kOther, kOther, kNone}, 11}},
      {"LF alone, LF LF", "A\n\nB\n", {{"A", "", "B"}, {kOther, kOther, kOther}, 5}},
      {"an empty line at CR", "\r\nX", {{"", "X"}, {kCrLf, kNone}, 3}},
      {"the end mark ends the data",
       "AB\r\n\x1a"
       "CD\r\n",
       {{"AB"}, {kCrLf}, 4}},
      {"the end mark ends a line without line end", "AB\x1a", {{"AB"}, {kNone}, 2}},
      {"only the end mark", "\x1a", {{}, {}, 0}},
      {"nothing", "", {{}, {}, 0}},
      {"a full piece keeps the line end after it",
       full + "\r\nZ",
       {{full, "Z"}, {kCrLf, kNone}, full.size() + 3}},
      {"a longer line goes on as the next piece",
       full + "bc\n",
       {{full, "bc"}, {kNone, kOther}, full.size() + 3}},
  };
  for (const Case& c : cases) {
    for (size_t run : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{128}, size_t{65536}}) {
      SCOPED_TRACE(std::string(c.name) + ", runs of " + std::to_string(run));
      Split split = SplitInRuns(c.bytes, run);
      EXPECT_EQ(split.lines, c.expected.lines);
      EXPECT_TRUE(split.ends == c.expected.ends);
      EXPECT_EQ(split.data_length, c.expected.data_length);
    }
  }
}

// The line's end is found wherever it stands among the bytes looked at together, and only the
// first of several counts: each of the three bytes at every place of two and a half sixteens.
TEST(LineSplitter, EachLineByteIsFoundWhereverItStands) {
  for (char byte : {'\r', '\n', '\x1a'}) {
    for (size_t at = 0; at < 40; ++at) {
      SCOPED_TRACE(std::to_string(static_cast<int>(byte)) + " at " + std::to_string(at));
      std::string text(at, 'x');
      // Line bytes after the first must not move the line's end.
      Split split = SplitInRuns(text + byte + std::string(20, 'y') + "\r\n", 65536);
      if (byte == '\x1a') {
        EXPECT_EQ(split.lines, at == 0 ? std::vector<std::string>{} : std::vector{text});
        EXPECT_EQ(split.data_length, at);
      } else {
        EXPECT_EQ(split.lines, (std::vector<std::string>{text, std::string(20, 'y')}));
      }
    }
  }
}

}  // namespace
}  // namespace zelta::testing
