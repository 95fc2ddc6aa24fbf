// The check a nodelist carries in its first line: a colon and five decimal digits, the CRC of
// everything after that line, each line end counted as CR LF.
#pragma once

#include <optional>
#include <string_view>

#include "support/text.h"

namespace zelta {

// The number after the last ":" of the first line, blanks around it allowed, of one to five
// digits; none when the line states no CRC.
std::optional<int> StatedCrc(std::string_view first_line);

// A CRC as the nodelist format writes it: five digits, with leading zeros.
Text FiveDigits(int crc);

}  // namespace zelta
