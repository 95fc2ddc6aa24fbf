// The selection file "ZELTA.CTL": the region and net entries the small list keeps whole. Each
// look-up opens it afresh on channel 3, reads it from its first line up to the first match, the
// first empty line or its end, shows its progress on fixed screen rows and closes it again.
#pragma once

#include <string_view>

#include "nodelist/run_context.h"

namespace zelta {

inline constexpr char kSelectionFileName[] = "ZELTA.CTL";
inline constexpr int kSelectionChannel = 3;

// Whether `entry` selects the region line `region_line` (its first 9 characters, in any case) or
// the host line `host_line` (a prefix of it, in any case), as the look-ups below compare them.
bool SelectsRegion(std::string_view region_line, std::string_view entry);
bool SelectsNet(std::string_view host_line, std::string_view entry);

// Looks up the region line `region_line` by its first 9 characters in any case: SectionState
// becomes RegionListed on a match, Excluded when entries were compared and none matched, and stays
// as it was when no entry was compared. Progress on rows 15 and 16.
void CheckRegion(RunContext& run, std::string_view region_line);

// Looks up the host line `host_line`: an entry matches when it is a prefix of the line in any case.
// NetListed becomes 1 or 0 the same way. Progress on rows 17 and 18.
void CheckNet(RunContext& run, std::string_view host_line);

}  // namespace zelta
