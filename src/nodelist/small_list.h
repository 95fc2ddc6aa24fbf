// The small-list pass: one reading of the nodelist on channel 1, from its second line to its end,
// writing to the small list on channel 2 the lines its rules select, in nodelist order. Only the
// current line is held; the look-ups read their files afresh each time.
#pragma once

#include <string_view>

#include "nodelist/run_context.h"

namespace zelta {

// The nodelist is read on channel 1 and the small list written on channel 2: the driver opens both,
// and the net-only list and the pass use them.
inline constexpr int kNodelistChannel = 1;
inline constexpr int kSmallListChannel = 2;

// The lines the pass looks up in the selection file: region lines by "Region", host lines by
// "Host", both in this letter case.
bool IsRegionLine(std::string_view line);
bool IsHostLine(std::string_view line);

// The small list's name: the nodelist name less its last three characters, which are taken as the
// day number, and "zlt" (NODELIST.123 gives NODELIST.zlt).
Text SmallListName(const Text& nodelist_name);

// Runs the pass with channel 1 positioned after the nodelist's first line and channel 2 holding
// the header and that first line. Returns at the end of channel 1.
void BuildSmallList(RunContext& run);

// With `current_line` a zone line: unless the configuration file excludes the zone, writes the zone
// line and every line after it up to the next region line, which becomes the current line. A
// nodelist that ends first raises 62.
void CopyZoneAdmin(RunContext& run, Text& current_line);

// With `current_line` a region line: writes it and every line after it up to the next host line,
// which becomes the current line. A nodelist that ends first raises 62.
void CopyRegionHead(RunContext& run, Text& current_line);

}  // namespace zelta
