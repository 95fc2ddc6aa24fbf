// The numbered text channels: where lines end, what the modes do to files, and the codes of their
// failures, on real files in a scratch directory.
#include "files/channels.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "helpers/always_resume.h"

#include <functional>
#include <string>
#include <vector>

#include "base/run_end.h"
#include "base/run_error.h"
#include "helpers/fault_file_system.h"
#include "helpers/fault_sweep.h"
#include "helpers/scratch.h"
#include "host/signals.h"

namespace zelta::testing {
namespace {

// Expects `call` to raise RunError with `code`.
template <typename Call>
void ExpectCode(int code, Call call) {
  try {
    call();
    ADD_FAILURE() << "no RunError, expected " << code;
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), code);
  }
}

class ChannelsTest : public ::testing::Test {
 protected:
  // Every line of `file`, read while AtEnd says there is more.
  std::vector<std::string> ReadAll(const std::string& file) {
    channels.OpenChannel(1, file, OpenMode::kInput);
    std::vector<std::string> lines;
    while (!channels.AtEnd(1)) lines.push_back(channels.ReadLine(1));
    return lines;
  }
  // The same, every line read into `line`, which holds whatever was read before.
  std::vector<std::string> ReadAllInto(const std::string& file, Text& line) {
    channels.OpenChannel(1, file, OpenMode::kInput);
    std::vector<std::string> lines;
    while (!channels.AtEnd(1)) {
      channels.ReadLine(1, line);
      lines.push_back(line);
    }
    return lines;
  }

  ScratchDirectory dir;
  FaultFileSystem fs;
  GuardedFileSystem guarded{fs};
  Channels channels{guarded};
};

struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

std::vector<LineCase> LineCases() {
  const std::string a255(255, 'a');
  const std::string b45(45, 'b');
  const std::string x126(126, 'x');
  const std::string full(kMaxTextLength, 'f');
  return {
      {"CR alone ends a line", "AB\rCD\r", {"AB", "CD"}},
      {"CR LF, last line without line end", "AB\r\nCD", {"AB", "CD"}},
      {"line feeds after CR are skipped", "X\r\n\n\nY\r\n", {"X", "Y"}},
      {"CR CR LF gives an empty line", "X\r\r\nY", {"X", "", "Y"}},
      {"CR LF CR LF gives an empty line", "X\r\n\r\nY", {"X", "", "Y"}},
      {"LF alone ends a line", "A\nB\nC\n", {"A", "B", "C"}},
      {"LF LF is a line and an empty line", "A\n\nB\n", {"A", "", "B"}},
      {"LF only, last line without line end", "A\nB", {"A", "B"}},
      {"nothing is skipped after LF: LF CR gives an empty line", "A\n\rB\r\n", {"A", "", "B"}},
      {"CR LF and LF lines mixed", "A\r\nB\nC\r\n\nD\rE", {"A", "B", "C", "D", "E"}},
      {"LF before the end mark", "A\n\x1a", {"A"}},
      {"0x1A ends the data",
       "AB\x1a"
       "CD\r\n",
       {"AB"}},
      {"only 0x1A", "\x1a", {}},
      {"empty file", "", {}},
      {"other control bytes are data",
       std::string("\t\0\x1b[2J\r\n", 8),
       {std::string("\t\0\x1b[2J", 6)}},
      {"128-byte file ending in CR LF", x126 + "\r\n", {x126}},
      {"128-byte file ending in LF", x126 + "x\n", {x126 + "x"}},
      {"128-byte file ending in LF LF", x126 + "\n\n", {x126, ""}},
      {"256-byte file ending in CR LF", x126 + "\r\n" + x126 + "\r\n", {x126, x126}},
      {"254 bytes come whole", std::string(254, 'a') + "\r\nZ", {std::string(254, 'a'), "Z"}},
      {"exactly 255 bytes keep their line end", a255 + "\r\n\nZ\r\n", {a255, "Z"}},
      {"exactly 255 bytes at the end of the file", a255, {a255}},
      {"256 bytes come whole", a255 + "c\r\nZ", {a255 + "c", "Z"}},
      {"300 bytes come whole", a255 + b45 + "\r\n", {a255 + b45}},
      {"600 bytes come whole",
       a255 + a255 + std::string(90, 'c') + "\r\n",
       {a255 + a255 + std::string(90, 'c')}},
      {"exactly 255 bytes keep a LF line end", a255 + "\nZ\n", {a255, "Z"}},
      {"a LF after 255 bytes ends only its line", a255 + "\n\rb\r\n", {a255, "", "b"}},
      {"a LF after 255 bytes, then an empty line", a255 + "\n\nZ", {a255, "", "Z"}},
      {"254 bytes and LF CR",
       std::string(254, 'a') + "\n\rb\r\n",
       {std::string(254, 'a'), "", "b"}},
      {"256 bytes with LF come whole", a255 + "c\nZ", {a255 + "c", "Z"}},
      // A text holds no more: a longer line comes in pieces of that length.
      {"a full piece keeps its line end", full + "\r\n\nZ\r\n", {full, "Z"}},
      {"a full piece at the end of the file", full, {full}},
      {"one byte more comes in two pieces", full + "c\r\nZ", {full, "c", "Z"}},
      {"three pieces, the rest unchanged",
       full + full + std::string(90, 'c') + "\r\n",
       {full, full, std::string(90, 'c')}},
      {"a full piece keeps a LF line end", full + "\nZ\n", {full, "Z"}},
      {"a LF after a full piece ends only its line", full + "\n\rb\r\n", {full, "", "b"}},
      {"a LF after a full piece, then an empty line", full + "\n\nZ", {full, "", "Z"}},
  };
}

TEST_F(ChannelsTest, LineRules) {
  // One text for every case, so that a line read into it after a longer one shows what it kept.
  Text reused(300, '?');
  for (const LineCase& c : LineCases()) {
    SCOPED_TRACE(c.name);
    WriteFile("IN.TXT", c.bytes);
    EXPECT_EQ(ReadAll("IN.TXT"), c.lines);
    // At the end AtEnd stays true and every further read is input past end.
    ExpectCode(kInputPastEnd, [&] { channels.ReadLine(1); });
    EXPECT_TRUE(channels.AtEnd(1));
    ExpectCode(kInputPastEnd, [&] { channels.ReadLine(1); });
    channels.CloseAll();
    EXPECT_EQ(ReadAllInto("IN.TXT", reused), c.lines);
    ExpectCode(kInputPastEnd, [&] { channels.ReadLine(1, reused); });
    channels.CloseAll();
  }
}

// A retried read must deliver what a read without the fault would have delivered, also when the
// fault comes in the middle of a line that spans two blocks.
TEST_F(ChannelsTest, ReadRetriedAfterAMediaErrorDeliversTheSameLines) {
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    expected.push_back("Line " + std::to_string(i) + std::string(i % 7, '.'));
    bytes += expected.back() + "\r\n";
  }
  struct ReadBack {
    std::vector<std::string> lines;
    std::vector<int> codes;  // that the trap was asked about
    std::vector<RecordedCall> calls;
  };
  // IN.TXT read to its end in the current directory, with the step's fault or none.
  auto read_back = [&](const SweepStep* step) {
    WriteFile("IN.TXT", bytes);
    FaultFileSystem faulty;
    GuardedFileSystem faulty_guarded{faulty};
    AlwaysResume trap;
    faulty_guarded.Arm(trap);
    Channels faulty_channels{faulty_guarded};
    if (step != nullptr) step->Arm(faulty);
    faulty_channels.OpenChannel(1, "IN.TXT", OpenMode::kInput);
    ReadBack read;
    while (!faulty_channels.AtEnd(1)) read.lines.push_back(faulty_channels.ReadLine(1));
    read.codes = trap.codes;
    read.calls = faulty.calls();
    return read;
  };
  ReadBack clean = read_back(nullptr);
  ASSERT_EQ(clean.lines, expected);
  // Every read: the first, those that end inside a line and the one that finds the end.
  FaultSweep(clean.calls, {FaultKind::kMediaErrorOnce})
      .Only([](size_t, const RecordedCall& call) { return call.operation == "read"; })
      .Run([&](const SweepStep& step) {
        ReadBack read = read_back(&step);
        EXPECT_EQ(read.lines, expected);
        EXPECT_EQ(read.codes, std::vector<int>{kDiskMediaError});
      });
}

TEST_F(ChannelsTest, FailuresAndTheirCodes) {
  WriteFile("IN.TXT", "first\r\nsecond\r\n");
  WriteFile("APP.TXT", "");
  channels.OpenChannel(1, "IN.TXT", OpenMode::kInput);
  channels.OpenChannel(2, "OUT.TXT", OpenMode::kOutput);
  channels.OpenChannel(3, "APP.TXT", OpenMode::kAppend);

  ExpectCode(kFileNotFound, [&] { channels.OpenChannel(4, "MISSING.TXT", OpenMode::kInput); });
  ExpectCode(kPathNotFound, [&] { channels.OpenChannel(4, "NODIR/IN.TXT", OpenMode::kInput); });
  ExpectCode(kPathNotFound, [&] { channels.OpenChannel(4, "NODIR/OUT.TXT", OpenMode::kOutput); });
  ExpectCode(kBadFileName, [&] { channels.OpenChannel(4, "", OpenMode::kInput); });
  ExpectCode(kAccessDenied, [&] { channels.OpenChannel(4, ".", OpenMode::kInput); });
  ExpectCode(kBadChannelMode, [&] { channels.ReadLine(4); });
  ExpectCode(kBadChannelMode, [&] { channels.AtEnd(4); });
  ExpectCode(kBadChannelMode, [&] { channels.WriteText(4, "x"); });
  ExpectCode(kBadChannelMode, [&] { channels.WriteLine(4, "x"); });
  ExpectCode(kBadChannelMode, [&] { channels.WriteLine(1, "x"); });
  ExpectCode(kBadChannelMode, [&] { channels.ReadLine(2); });
  ExpectCode(kBadChannelMode, [&] { channels.AtEnd(3); });
  // An open number refuses a second file and keeps the first one usable.
  ExpectCode(kChannelAlreadyOpen, [&] { channels.OpenChannel(1, "OUT.TXT", OpenMode::kInput); });
  EXPECT_EQ(channels.ReadLine(1), "first");

  // Failed opens leave no file open and the number free.
  channels.CloseAll();
  EXPECT_EQ(fs.open_handles(), 0u);
  channels.OpenChannel(4, "IN.TXT", OpenMode::kInput);
  EXPECT_EQ(channels.ReadLine(4), "first");
  // A closed number is no error, closed twice or never opened.
  channels.CloseChannel(4);
  channels.CloseChannel(4);
  channels.CloseChannel(9);
  EXPECT_EQ(fs.open_handles(), 0u);
}

TEST_F(ChannelsTest, OutputCutsAndWritesExactBytes) {
  WriteFile("OUT.TXT", "old contents\r\n");
  channels.OpenChannel(2, "OUT.TXT", OpenMode::kOutput);
  channels.CloseChannel(2);
  EXPECT_EQ(ReadFile("OUT.TXT"), "");

  channels.OpenChannel(2, "OUT.TXT", OpenMode::kOutput);
  channels.WriteText(2, ";A ");
  channels.WriteText(2, "");
  channels.WriteLine(2, "one line");
  channels.WriteLine(2, "");
  channels.WriteLine(2, std::string("\x1a\0\xff", 3));
  channels.CloseChannel(2);
  EXPECT_EQ(ReadFile("OUT.TXT"), std::string(";A one line\r\n\r\n\x1a\0\xff\r\n", 20));
}

TEST_F(ChannelsTest, AppendRefusesAMissingFileAndWritesAfterTheEndMark) {
  ExpectCode(kFileNotFound, [&] { channels.OpenChannel(1, "NEW.TXT", OpenMode::kAppend); });
  EXPECT_FALSE(FileExists("NEW.TXT"));
  EXPECT_EQ(fs.open_handles(), 0u);

  WriteFile("LIST.TXT", "kept\r\n\x1a");
  channels.OpenChannel(1, "LIST.TXT", OpenMode::kAppend);
  channels.WriteLine(1, "appended");
  channels.CloseChannel(1);
  EXPECT_EQ(ReadFile("LIST.TXT"),
            "kept\r\n\x1a"
            "appended\r\n");
  // Behind the end mark the appended line is never read back.
  EXPECT_EQ(ReadAll("LIST.TXT"), std::vector<std::string>{"kept"});
}

// Where an include puts its lines: at the first end mark, read in blocks of 64 KiB, so the cases
// cross a block's edge too. What stands behind the mark is not read, however much it is.
TEST_F(ChannelsTest, FindDataEndStopsAtTheFirstEndMark) {
  const size_t block = 64 * 1024;
  const std::string full(block - 1, 'x');
  const std::string more_than_a_text(kMaxTextLength + 1, 'J');
  struct Case {
    const char* name;
    std::string bytes;
    int64_t length;
    bool line_ended;
    bool ends_in_cr_lf;
    bool marked;
  };
  const Case cases[] = {
      {"an empty file", "", 0, true, false, false},
      {"a last line without a line end", "A\r\nB", 4, false, false, false},
      {"CR LF", "A\r\n", 3, true, true, false},
      {"line feeds after the line end", "A\r\n\n", 4, true, false, false},
      {"a line feed alone", "A\n", 2, true, false, false},
      {"only line feeds", "\n\n", 2, true, false, false},
      {"an end mark alone", "\x1A", 0, true, false, true},
      {"all behind the first end mark", "A\r\n\x1A\r\nB\x1A", 3, true, true, true},
      {"an end mark on a block's last byte", full + "\x1A" + "B", 65535, false, false, true},
      {"an end mark on a block's first byte", full + "\r\x1A" + "B", 65536, true, false, true},
      {"CR LF across a block's edge", full + "\r\n", 65537, true, true, false},
      {"line feeds from a block's first byte on", full + "\r\n\n", 65538, true, false, false},
      {"a file of exactly one block", full + "\r", 65536, true, false, false},
      {"more behind the end mark than a text holds", "A\r\n\x1A" + more_than_a_text, 3, true, true,
       true},
      {"more than a block behind it", "A\r\n\x1A" + full + full, 3, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("LIST.TXT", c.bytes);
    channels.OpenChannel(1, "LIST.TXT", OpenMode::kAppend);
    DataEnd end = channels.FindDataEnd(1);
    channels.CloseAll();
    EXPECT_EQ(end.length, c.length);
    EXPECT_EQ(end.line_ended, c.line_ended);
    EXPECT_EQ(end.ends_in_cr_lf, c.ends_in_cr_lf);
    EXPECT_EQ(end.marked, c.marked);
    EXPECT_EQ(end.file_length, static_cast<int64_t>(c.bytes.size()));
  }
  EXPECT_EQ(fs.open_handles(), 0u);
}

// A termination that is pending when a channel is closed ends the run once the file is closed.
TEST_F(ChannelsTest, ATerminationAtACloseClosesTheFileFirst) {
  channels.OpenChannel(1, "OUT.TXT", OpenMode::kOutput);
  SetPendingSignal(SIGTERM);
  try {
    channels.CloseChannel(1);
    ADD_FAILURE() << "the run went on";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.signal_number, SIGTERM);
  }
  ClearPendingSignal();
  EXPECT_EQ(fs.open_handles(), 0u);
}

// What a write leaves when the disk fills up: everything handed over before, and the part of the
// failing write that the disk took. The lines are collected, so the failure is met where the
// collection is written, here at the close, which names the file.
TEST_F(ChannelsTest, DiskFullRaises61AndKeepsWhatWasWritten) {
  channels.OpenChannel(2, "OUT.TXT", OpenMode::kOutput);
  channels.WriteLine(2, "whole");
  channels.WriteLine(2, "halved");
  fs.FailCall(fs.calls().size(), FaultKind::kDiskFull);
  ExpectCode(kDiskFull, [&] { channels.CloseChannel(2); });
  channels.CloseAll();
  EXPECT_EQ(ReadFile("OUT.TXT"), "whole\r\n");
  channels.OpenChannel(2, "OUT.TXT", OpenMode::kAppend);
  channels.WriteText(2, "lost");
  fs.FailOperation("write", 0, ENOSPC);
  ExpectCode(kDiskFull, [&] { channels.CloseChannel(2); });
  channels.CloseAll();
  EXPECT_EQ(ReadFile("OUT.TXT"), "whole\r\n");
}

// Names reach the file system cut to 255 characters and upper-cased, and then meet existing files
// in any case.
TEST_F(ChannelsTest, NamesAreMatchedInAnyCaseAndCreatedInUpperCase) {
  WriteFile("nodelist.123", "lower\r\n");
  EXPECT_EQ(ReadAll("NODELIST.123"), std::vector<std::string>{"lower"});
  EXPECT_EQ(channels.HostName(1), "nodelist.123");
  channels.CloseAll();

  channels.OpenChannel(2, "nodelist.zlt", OpenMode::kOutput);
  EXPECT_EQ(channels.HostName(2), "NODELIST.ZLT");
  channels.CloseAll();
  EXPECT_TRUE(FileExists("NODELIST.ZLT"));
  EXPECT_FALSE(FileExists("nodelist.zlt"));
}

// A file read once gives every later opening the bytes of its first, whatever is done to it from
// outside; what the run itself does to it, or a command it runs, has it read again.
TEST_F(ChannelsTest, AFileReadOnceIsReadAgainOnlyAfterTheRunChangedIt) {
  auto opens_of = [&](const std::string& name) {
    size_t opens = 0;
    for (const RecordedCall& call : fs.calls()) {
      opens += call.operation == "open" && call.path.ends_with(name);
    }
    return opens;
  };
  // Longer than a read block, so that the reading takes more than one.
  std::string first;
  for (int i = 0; i < 300; ++i) first += std::string(250, 'x') + "\r\n";
  WriteFile("zelta.ctl", first + "REGION,13\r\n");
  channels.ReadOnce("ZELTA.CTL");
  std::vector<std::string> lines = ReadAll("ZELTA.CTL");
  EXPECT_EQ(channels.HostName(1), "zelta.ctl");
  channels.CloseChannel(1);
  ASSERT_EQ(lines.size(), 301u);
  EXPECT_EQ(lines.back(), "REGION,13");
  WriteFile("zelta.ctl", "REGION,2\r\n");
  EXPECT_EQ(ReadAll("zelta.ctl"), lines);
  EXPECT_EQ(channels.FileLength(1), static_cast<int64_t>(first.size() + 11));
  channels.CloseChannel(1);
  EXPECT_EQ(opens_of("zelta.ctl"), 1u);
  // Another file of the directory changing leaves the reading alone.
  channels.OpenChannel(2, "NODELIST.ZLT", OpenMode::kOutput);
  channels.CloseChannel(2);
  EXPECT_EQ(ReadAll("ZELTA.CTL"), lines);
  channels.CloseChannel(1);

  const std::vector<std::string> changed = {"REGION,2"};
  struct Change {
    const char* what;
    std::function<void()> make;
  };
  const Change changes[] = {
      {"appended to", [&] { channels.OpenChannel(2, "ZELTA.CTL", OpenMode::kAppend); }},
      {"written", [&] { channels.OpenChannel(2, "ZELTA.CTL", OpenMode::kOutput); }},
      {"a command ran", [&] { guarded.names().ForgetEverything(); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    ReadAll("ZELTA.CTL");
    channels.CloseChannel(1);
    change.make();
    channels.CloseAll();
    WriteFile(FileExists("zelta.ctl") ? "zelta.ctl" : "ZELTA.CTL", "REGION,2\r\n");
    EXPECT_EQ(ReadAll("ZELTA.CTL"), changed);
    channels.CloseChannel(1);
    EXPECT_EQ(ReadAll("ZELTA.CTL"), changed);
    channels.CloseChannel(1);
    WriteFile(FileExists("zelta.ctl") ? "zelta.ctl" : "ZELTA.CTL", "REGION,3\r\n");
    EXPECT_EQ(ReadAll("ZELTA.CTL"), changed);
    channels.CloseChannel(1);
  }

  // A file that cannot be read fails where its first opening is, as any input does.
  channels.ReadOnce("ZELTA.CFG");
  ExpectCode(kFileNotFound, [&] { channels.OpenChannel(4, "ZELTA.CFG", OpenMode::kInput); });
  WriteFile("ZELTA.CFG", "KEEPHOST\r\n");
  EXPECT_EQ(ReadAll("ZELTA.CFG"), std::vector<std::string>{"KEEPHOST"});
}

}  // namespace
}  // namespace zelta::testing
