// The check a nodelist carries in its first line: a colon and five decimal digits, the CRC of
// everything after that line, each line end counted as CR LF.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/crc16.h"
#include "base/text.h"
#include "files/guarded_file_system.h"
#include "files/line_splitter.h"

namespace zelta {

// The number after the last ":" of the first line, blanks around it allowed, of one to five
// digits; none when the line states no CRC.
std::optional<int> StatedCrc(std::string_view first_line);

// A CRC as the nodelist format writes it: five digits, with leading zeros.
Text FiveDigits(int crc);

// What a nodelist file holds against its first line.
struct ListCrc {
  Text first_line;            // as a channel reads it, without its line end
  std::optional<int> stated;  // by the first line
  int computed = 0;           // of the bytes after the first line's line end, as they are
  int with_cr_lf = 0;         // of the same lines with every line end written as CR LF
  bool cr_lf = true;          // every line end was CR LF already
  int64_t lines = 0;          // its lines, the first among them
};

// The CRC a list's lines give as the network computed it: a list whose line ends were turned into
// line feeds was converted, not damaged.
inline int NetworkCrc(const ListCrc& crc) { return crc.cr_lf ? crc.computed : crc.with_cr_lf; }

// Takes a list's bytes in order, in pieces of any size, and works out both CRCs of what follows
// its first line. The lines are the ones an Input channel reads, split by the same splitter.
class ListScan {
 public:
  // True once the end mark is met.
  bool Take(std::string_view bytes);
  // The data's physical end ends its last line as an end mark would.
  ListCrc Finish();

 private:
  void TakeLine(LineEnd line_end);

  LineSplitter lines_;
  Text line_;
  ListCrc result_;
  Crc16 as_is_;
  Crc16 with_cr_lf_;
  bool first_line_ended_ = false;
};

// Reads the file `name`, found as a channel finds it, once up to its end mark; nothing is written.
ListCrc CheckListFile(GuardedFileSystem& fs, std::string_view name);

}  // namespace zelta
