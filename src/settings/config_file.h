// The configuration file "ZELTA.CFG". No step keeps a parsed copy: each reader opens it on
// channel 4 and reads it from its first line, the bytes the run read at its first use. A directive
// is a whole line, upper-cased and compared byte for byte, nothing trimmed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "files/channel_numbers.h"
#include "files/channels.h"

namespace zelta {

inline constexpr char kConfigFileName[] = "ZELTA.CFG";

// Reads channel 4 forward to the next line whose upper-cased text equals `directive`; true with the
// channel just after that line, false at the end of the file.
bool ScanDirective(Channels& channels, std::string_view directive);

// True when the upper-cased `directive` is one of the file's directives as the run reads them; a
// "SHELL" line counts by its first five characters, a BINKD line by its first word.
bool IsDirective(std::string_view directive);

// The configuration file read line by line, in the file's order, as the run's scans take each
// line: the line after an "INCLUDE" is the name of a file (as the include scan pairs them), and
// the line after the first "MYNET" is the net; every other line is read as a directive.
//
// A line read as a directive that the run ignores, though it is seldom what was meant, is a
// finding, worded as in
//   line 3: "APPLY DIFF " is not a directive (a blank at its end)
// for the caller to put after the file's name, the line quoted without a byte-order mark:
//  - a directive but for blanks or tabs at either end or, on the first line, a byte-order mark;
//  - a directive followed on its line by more, after a blank, a tab, ":" or "=" ("INCLUDE
//    POINTS.LST", "INCLUDE:", "KEEPHOST yes");
//  - an "EXCLUDE " of no zone ("EXCLUDE 6", "EXCLUDE 10");
//  - a line one or two letters or blanks away from a directive in any case ("KEEPHOSTS", "KEEP
//    HOST"), or whose first words are so close to "SHELL" or "BINKD".
// Not a finding: a line whose first character after any blanks and tabs is no letter, such as a
// comment after ";"; an operand line; and a line whose first word is "BINKD", which carries its
// arguments on its own line as a "SHELL" line does. --check and --update's refusal both judge by
// this one rule.
class DirectiveReading {
 public:
  // Takes the file's next line and gives its finding, if any.
  std::optional<std::string> Judge(std::string_view line);
  // Whether the line taken last is the name line of an "INCLUDE".
  bool took_include_name() const { return took_ == Took::kIncludeName; }
  // Whether the line taken last is an "INCLUDE" whose name line has not come yet.
  bool include_name_next() const { return include_name_next_; }

 private:
  enum class Took { kDirectiveLine, kIncludeName, kMyNet };
  int line_number_ = 0;
  Took took_ = Took::kDirectiveLine;
  bool include_name_next_ = false;
  bool my_net_next_ = false;
  bool my_net_found_ = false;
};

// The two directives that shape the whole small list.
struct ListFlags {
  bool keep_host = false;
  bool no_comments = false;
};

// Reads both flags from the file. The scan ends at the first "KEEPHOST", so a "NOCOMMENTS" after
// it is never seen.
ListFlags ReadListFlags(Channels& channels);

// True when an "EXCLUDE n" line names the zone of `zone_line` (n is its 6th character, the zone
// number's first digit).
bool CheckZone(Channels& channels, std::string_view zone_line);

}  // namespace zelta
