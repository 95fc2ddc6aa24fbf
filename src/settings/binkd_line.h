// The line "BINKD FILE DOMAIN" of ZELTA.CFG: the word in any case, then on the same line the file
// that takes binkd's node lines for the small list's nodes (named relative to the list's
// directory) and the name binkd knows the network's domain by.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"
#include "files/channels.h"

namespace zelta {

// True when the first word of `line` is BINKD in any case, with or without arguments after it.
bool IsBinkdLine(std::string_view line);

struct BinkdLine {
  Text line;  // as written: an update tells an edited line by it
  Text file;
  Text domain;
};

// The file and the domain of a BINKD line; none when either is missing or wrong, as
// BinkdLineProblem says.
std::optional<BinkdLine> ParseBinkdLine(std::string_view line);

// What keeps a BINKD line from naming a file and a domain, as in "names no domain"; nothing for a
// line that does.
std::optional<std::string> BinkdLineProblem(std::string_view line);

// The first BINKD line of the configuration file, read on channel 4; the run reads no other.
std::optional<Text> ReadBinkdLine(Channels& channels);

}  // namespace zelta
