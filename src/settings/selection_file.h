// The selection file "ZELTA.CTL": the region and net entries the small list keeps whole. Each
// look-up opens it on channel 3, reads it from its first line up to the first match, the first
// empty line or its end, shows its progress on fixed screen rows and closes it again; the run
// reads the file's bytes once, at the first look-up, and every look-up reads those.
#pragma once

#include <optional>
#include <string_view>

#include "files/channel_numbers.h"
#include "files/channels.h"
#include "screen/console.h"

namespace zelta {

inline constexpr char kSelectionFileName[] = "ZELTA.CTL";

// Whether `entry` selects the region line `region_line` (its first 9 characters, in any case) or
// the host line `host_line` (a prefix of it, in any case), as the look-ups below compare them.
bool SelectsRegion(std::string_view region_line, std::string_view entry);
bool SelectsNet(std::string_view host_line, std::string_view entry);

// Looks up the region line `region_line` by its first 9 characters in any case: true on a match,
// false when entries were compared and none matched, nothing when no entry was compared.
// Progress on rows 15 and 16.
std::optional<bool> CheckRegion(Channels& channels, Console& console, std::string_view region_line);

// Looks up the host line `host_line`: an entry matches when it is a prefix of the line in any case.
// The verdict is given the same way. Progress on rows 17 and 18.
std::optional<bool> CheckNet(Channels& channels, Console& console, std::string_view host_line);

}  // namespace zelta
