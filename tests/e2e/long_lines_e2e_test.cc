// Long lines through every step, as the operator meets them: a line is read whole up to what a
// text holds (32,767 bytes), and a longer one comes in pieces of that length, each a line of its
// own, no byte lost or repeated and no empty line after a full piece. The nodediff build, its
// check, the pass and an include must all see the same lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "base/crc16.h"
#include "helpers/binary_run.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

constexpr size_t kTextLimit = 32767;
const size_t kLengths[] = {254, 255, 256, 300, 32767, 32768, 40000};

// A node entry of `length` bytes whose bytes differ from their neighbours, so that a byte lost or
// repeated at a cut shows.
std::string LongLine(size_t length) {
  std::string line = ",7,";
  for (size_t i = 0; line.size() < length; ++i)
    line.push_back("abcdefghijklmnopqrstuvwxyz"[i % 26]);
  return line.substr(0, length);
}

// The lines zelta makes of `line`: the line itself, or its pieces when a text cannot hold it.
std::vector<std::string> Pieces(const std::string& line) {
  std::vector<std::string> pieces;
  for (size_t at = 0; at < line.size(); at += kTextLimit)
    pieces.push_back(line.substr(at, kTextLimit));
  return pieces;
}

std::vector<std::string> Joined(std::vector<std::string> lines,
                                const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

std::string FiveDigitCrc(const std::string& bytes) {
  Crc16 crc;
  crc.Add(bytes);
  char digits[8];
  std::snprintf(digits, sizeof digits, "%05d", crc.value());
  return digits;
}

// Everything after the small list's header line, which carries the date and time of the run.
std::string AfterHeader(const std::string& small_list) {
  std::smatch header;
  EXPECT_TRUE(
      std::regex_search(small_list, header, std::regex("^;A [^\r]* Compiled by ZELTA\\.\r\n")))
      << small_list.substr(0, 200);
  return small_list.substr(header.length());
}

const std::string kTail = ",1,Tail,Town,Sysop,1-555-101,2400";
const std::string kNew = ",2,New,Town,Sysop,1-555-102,2400";

// NODELIST.123 holds the long line between its header and kTail; NODEDIFF.130 keeps the long line,
// drops kTail and adds kNew, with its commands counted in the lines zelta reads. The list it makes
// is returned.
std::vector<std::string> WriteListAndNodeDiff(const std::string& line, bool state_crc) {
  std::string old_body = CrLf({line, kTail});
  std::string old_header = ";A Old list -- Day number 123 : " + FiveDigitCrc(old_body);
  WriteFile("NODELIST.123", CrLf({old_header}) + old_body + "\x1A");
  std::vector<std::string> new_body = Joined(Pieces(line), {kNew});
  std::string new_header = ";A New list -- Day number 130";
  if (state_crc) new_header += " : " + FiveDigitCrc(CrLf(new_body));
  std::vector<std::string> commands = {old_header, "D1", "A1", new_header};
  commands = Joined(commands, {"C" + std::to_string(Pieces(line).size()), "D1", "A1", kNew});
  WriteFile("NODEDIFF.130", CrLf(commands));
  return Joined({new_header}, new_body);
}

TEST(LongLinesEndToEnd, TheNodediffBuildAndItsCheckTakeTheLineWhole) {
  for (size_t length : kLengths) {
    for (bool state_crc : {false, true}) {
      SCOPED_TRACE(std::to_string(length) + (state_crc ? " bytes, CRC stated" : " bytes, no CRC"));
      ScratchDirectory dir;
      const std::vector<std::string> expected = WriteListAndNodeDiff(LongLine(length), state_crc);
      const std::string new_body_crc = FiveDigitCrc(CrLf({expected.begin() + 1, expected.end()}));

      BinaryResult check = RunZelta(dir.path(), {"--check", "NODELIST.123", "NODEDIFF.130"});
      EXPECT_EQ(check.exit_status, 0) << check.output;
      std::string old_crc = FiveDigitCrc(CrLf({LongLine(length), kTail}));
      std::string made = state_crc ? "CRC " + new_body_crc + ", " + new_body_crc + " computed: ok"
                                   : "no CRC, " + new_body_crc + " computed";
      EXPECT_EQ(check.output, "NODELIST.123: CRC " + old_crc + " stated, " + old_crc +
                                  " computed: ok\n"
                                  "NODEDIFF.130 fits NODELIST.123; the list it makes states " +
                                  made + "\n");

      WriteFile("ZELTA.CFG", CrLf({"APPLY DIFF"}));
      BinaryResult run = RunZelta(dir.path(), {"NODELIST.123"});
      EXPECT_EQ(run.exit_status, 0) << run.output;
      if (!FileExists("NODELIST.130")) continue;
      EXPECT_TRUE(ReadFile("NODELIST.130") == CrLf(expected)) << "the new list differs";
    }
  }
}

TEST(LongLinesEndToEnd, ThePassAndAnIncludeWriteTheLineWhole) {
  const std::string zone = "Zone,1,North_America,Town,Coord,1-555-121,9600";
  const std::string region = "Region,10,West,Town,Coord,1-555-101,2400";
  for (size_t length : kLengths) {
    SCOPED_TRACE(std::to_string(length) + " bytes");
    ScratchDirectory dir;
    const std::string line = LongLine(length);
    // The list's last line has no line end, so the include's search for its end mark must find
    // where the long line stops, and the include adds the line end.
    const std::string list = CrLf({";A List", zone, region, kTail}) + line;
    WriteFile("NODELIST.123", list + "\x1A");
    WriteFile("POINTS.LST", CrLf({line, kNew}));
    WriteFile("ZELTA.CFG", CrLf({"INCLUDE", "POINTS.LST"}));
    WriteFile("ZELTA.CTL", CrLf({"REGION,10"}));

    BinaryResult run = RunZelta(dir.path(), {"NODELIST.123"});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    const std::vector<std::string> included = Joined(Pieces(line), {kNew});
    EXPECT_TRUE(ReadFile("NODELIST.123") == list + "\r\n" + CrLf(included) + "\x1A")
        << "the included list differs";
    const std::vector<std::string> selected =
        Joined({";A List", zone, region, kTail}, Pieces(line));
    EXPECT_TRUE(AfterHeader(ReadFile("NODELIST.ZLT")) == CrLf(Joined(selected, included)))
        << "the small list differs";
  }
}

// The settings files read their lines as every other file does: a long line is one line, so its
// end is no directive of its own.
TEST(LongLinesEndToEnd, ALongSettingsLineIsOneLine) {
  ScratchDirectory dir;
  WriteFile("NODELIST.123", CrLf({";A List", ";S A long comment"}));
  WriteFile("ZELTA.CFG", CrLf({std::string(255, ' ') + "NOCOMMENTS"}));
  BinaryResult run = RunZelta(dir.path(), {"NODELIST.123"});
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(AfterHeader(ReadFile("NODELIST.ZLT")), CrLf({";A List", ";S A long comment"}));
}

}  // namespace
}  // namespace zelta::testing
