// The small-list pass: one reading of the nodelist on channel 1, from its second line to its end,
// writing to the small list on channel 2 the lines its rules select, in nodelist order. Only the
// current line is held; the look-ups read their files afresh each time.
#pragma once

#include <deque>
#include <string_view>
#include <vector>

#include "files/channel_numbers.h"
#include "nodelist/run_context.h"
#include "settings/config_file.h"

namespace zelta {

// Where the pass stands in the nodelist: in a section whose lines are left out (before the first
// zone, in an excluded zone, or in a region not selected), in a selected region, or in a zone that
// is not excluded whose region has not been decided.
enum class SectionState { kExcluded, kRegionListed, kZoneOpen };

// The lines the pass looks up in the selection file: region lines by "Region", host lines by
// "Host", both in this letter case.
bool IsRegionLine(std::string_view line);
bool IsHostLine(std::string_view line);

// The small list's name: the nodelist name less its last three characters, which are taken as the
// day number, and "zlt" (NODELIST.123 gives NODELIST.zlt).
Text SmallListName(const Text& nodelist_name);

// What the pass reads on channel 1: the nodelist's own lines, then those of every file given to be
// read after them, in that order, each opened on channel 1 in its turn as if it stood at the
// nodelist's end.
// Every line read is shown to `binkd_file`, when there is one, for where the lines stand.
class PassInput {
 public:
  explicit PassInput(Channels& channels, std::vector<Text> read_after = {},
                     BinkdFile* binkd_file = nullptr);

  bool AtEnd();
  // The next line of all that; 62 behind the last.
  void ReadLine(Text& line);

 private:
  Channels& channels_;
  std::deque<Text> read_after_;
  BinkdFile* binkd_file_;
};

// Writes `line` to the small list on channel 2, and its node line to the binkd file of the run
// when it has one: the one way the small list's lines after its first two are written.
void WriteToSmallList(RunContext& run, const Text& line);

// Runs the pass with channel 1 positioned after the nodelist's first line and channel 2 holding
// the header and that first line, under the list flags read from the configuration file. Returns
// at the end of the input.
void BuildSmallList(RunContext& run, PassInput& input, const ListFlags& flags);

// With `current_line` a zone line: unless the configuration file excludes the zone, writes the zone
// line and every line after it up to the next region line, which becomes the current line. Gives
// the section the zone opens. A nodelist that ends first raises 62 (kInputPastEnd).
SectionState CopyZoneAdmin(RunContext& run, PassInput& input, Text& current_line);

// With `current_line` a region line: writes it and every line after it up to the next host line,
// which becomes the current line. A nodelist that ends first raises 62 (kInputPastEnd).
void CopyRegionHead(RunContext& run, PassInput& input, Text& current_line);

}  // namespace zelta
