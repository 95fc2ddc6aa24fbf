// Nodediff application: with "APPLY DIFF" the next nodelist is built from the current one and its
// nodediff before anything else, and the new file is the nodelist for the rest of the run. The
// nodediff must fit: its first line is the old nodelist's, and the list it makes must hold the CRC
// its first line states; otherwise the run ends with 65 (kNodeDiffDoesNotFit) and no file changes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nodelist/run_context.h"

namespace zelta {

// The archivers' letters that stand first in an archived list's or nodediff's extension, in the
// order their archives are tried: ZIP's first.
inline constexpr std::string_view kArchiveLetters = "ZALRJ";

// The files of one nodediff application, all formed from the nodelist name as text; a directory
// part is carried along. NODELIST.123 gives NODEDIFF.130, NODELIST.123 and NODELIST.130.
struct NodeDiffNames {
  Text diff_name;
  Text old_name;
  Text new_name;
  // When diff_name is an archive (NODEDIFF.Z30 for NODEDIFF.130): the nodediff's own name, which
  // names the member to take from it when it holds several.
  Text archived_member;
};

// The three characters that end a list's or nodediff's name for a day: the last three digits of
// the day number, with leading zeros below 100 (5 gives "005"; -5, from a day text such as "-12",
// gives "-05").
Text DayNumberText(int16_t day_number);

// 5 (kInvalidArgument) for a name shorter than eight characters, 6 (kOverflow) for a new day number
// beyond 16 bits.
NodeDiffNames FormNodeDiffNames(const Text& nodelist_name);

// The nodediff the run applies: the one FormNodeDiffNames names when a file has that name. Past
// the year's end (a new day number above 365) the next year's, NODEDIFF.003 then NODEDIFF.004
// after NODELIST.362, the first of them whose first line is the old nodelist's; 65
// (kNodeDiffDoesNotFit) when some exist and none is. Without any of these files, the archives of
// the same days (NODEDIFF.Z30, .A30, .L30, .R30, .J30 for NODEDIFF.130), taken as the plain files
// would be; next year's archives are unpacked to be tried, and 66 (kArchiveUnreadable) ends the
// choice at a member larger than any nodediff of the old nodelist. The nodediff and its archive
// must be regular files: 75 (kAccessDenied) for a FIFO or a device, which is never waited on. The
// old nodelist's and the nodediff's channels are closed again, and nothing unpacked is left.
NodeDiffNames ChooseNodeDiff(Channels& channels, const Text& nodelist_name);

// The nodediffs a nodelist's name points to, in the order they are tried: the day's own, the next
// year's past the year's end, then the archives of the same days. None for a name shorter than
// eight characters, which has no nodediff name.
std::vector<NodeDiffNames> NamedNodeDiffs(const Text& nodelist_name);

// Opens the nodediff on channel `number`, unpacked first when it is archived, as the build unpacks
// it: 65 (kNodeDiffDoesNotFit) when its first line is not the old nodelist's, 66
// (kArchiveUnreadable) for a member larger than any nodediff of it. It must be a regular file.
void OpenNodeDiff(Channels& channels, const NodeDiffNames& names, int number);

// Shows "Applying ..." and writes the new nodelist from the chosen nodediff, complete and named
// before it returns, as "APPLY DIFF" does.
void BuildNodeDiff(RunContext& run, const NodeDiffNames& names);

// What a build wrote, judged by the update before the new list takes a name.
struct BuiltList {
  Text first_line;        // the new list's, empty when it has none
  int64_t lines = 0;      // of the new list, its first line among them
  int64_t old_lines = 0;  // of the old list that the build read: all of them when no CRC is stated
};

// Builds the new list as BuildNodeDiff does, away from every name, and gives it, once complete,
// the name `name_for` gives for what the build wrote; `names.new_name` is only where it is made.
// `name_for` refuses the list by raising, and then nothing is left of it. Shows "Applying D to L"
// before the build and " to make N" once it is named, ": passed over" when the build fails.
Text BuildAndName(RunContext& run, const NodeDiffNames& names,
                  const std::function<Text(const BuiltList&)>& name_for);

// A list as a dry run of the update would have it, of which nothing is written: the list it
// starts from (a file, or an archive's member) and the nodediffs applied to it in turn, each
// archived one's member held in memory, which the bound of an unpacked member keeps small.
struct PlannedList {
  Text file;
  Text member;  // empty for a plain file
  std::vector<NodeDiffNames> applied;
  std::vector<std::string> held;  // by each of `applied`: its member's bytes, or none when plain
  Text first_line;
  int64_t bytes = 0;  // its size as the run would write it
  Text digest;        // of those bytes, as the update's record takes it
};

// The nodediff `names` judged for `list` as BuildAndName builds and names the list it makes, with
// the same refusals, but in memory: every list of the chain is made again line by line, from the
// file it starts from, into a count and a CRC, and nothing is unpacked or written. Once the list is
// named, `list` takes the nodediff as its last and the name is given; a refusal leaves it as it
// was.
Text PlanAndName(Channels& channels, PlannedList& list, const NodeDiffNames& names,
                 const std::function<Text(const BuiltList&)>& name_for);

// What a nodediff would make of a nodelist, worked out without writing anything.
struct NodeDiffFit {
  bool first_line_fits = false;
  std::optional<int> stated;  // by the first line of the list it makes
  int computed = 0;           // the CRC of that list's lines after its first
};

// Carries out the nodediff's commands on the old nodelist as a build would, and writes nothing;
// 62 (kInputPastEnd) when a command reads past the end of either file.
NodeDiffFit CheckNodeDiff(Channels& channels, const Text& diff_name, const Text& old_name);

// Prints "Checking .CFG" and, when the configuration file holds "APPLY DIFF", writes the new
// nodelist from the run's nodelist and gives its name, which is the nodelist for the rest of the
// run; nothing when no nodediff is applied. The old nodelist and the nodediff are never changed.
// An archived nodediff's member is unpacked once, its first line first, and never past 16 times
// the old nodelist's size and a megabyte: a larger one ends the run with 66 (kArchiveUnreadable).
std::optional<Text> ApplyNodeDiff(RunContext& run);

}  // namespace zelta
