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
// "SHELL" line counts by its first five characters.
bool IsDirective(std::string_view directive);

// A line that would be a directive but for blanks or tabs at either end or, on the first line, a
// byte-order mark at the file's start: the run ignores it as it ignores a comment, which is seldom
// what was meant. Gives the finding, as in
//   line 3: "APPLY DIFF " is not a directive (a blank at its end)
// for the caller to put after the file's name, the line quoted without a byte-order mark; nothing
// for any other line. `line_number` counts from 1. --check and --update's refusal both judge by it.
std::optional<std::string> MistypedDirective(std::string_view line, int line_number);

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
