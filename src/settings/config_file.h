// The configuration file "ZELTA.CFG". No step keeps a parsed copy: each reader opens it afresh on
// channel 4 and reads it from its first line. A directive is a whole line, upper-cased and compared
// byte for byte, nothing trimmed.
#pragma once

#include <string_view>

#include "files/channel_numbers.h"
#include "files/channels.h"

namespace zelta {

inline constexpr char kConfigFileName[] = "ZELTA.CFG";

// Reads channel 4 forward to the next line whose upper-cased text equals `directive`; true with the
// channel just after that line, false at the end of the file.
bool ScanDirective(Channels& channels, std::string_view directive);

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
