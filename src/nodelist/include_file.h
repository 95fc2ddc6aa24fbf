// Include files: every "INCLUDE" line of the configuration file names, on the line after it, a file
// whose lines are appended to the nodelist under its current name.
#pragma once

#include <vector>

#include "nodelist/run_context.h"

namespace zelta {

// Shows "Adding NAME to NODELIST" for an include file, at once: the copy that follows shows
// nothing until it is done.
void ShowAdding(RunContext& run, const Text& include_name);

// The names the "INCLUDE" lines give, in file order, as the include scan reads them; empty names
// name no file. For an update, which reads the files after the list's lines instead of appending
// them.
std::vector<Text> IncludeNames(RunContext& run);

// Runs IncludeFile for every "INCLUDE" line, in file order, and closes every channel.
void RunIncludeScan(RunContext& run);

// Reads the include name from channel 4, which stands just after an "INCLUDE" line, and appends
// that file's lines to the nodelist; an empty name names no file. The lines go where the nodelist's
// readable data ends, on a line of their own: from its first end mark on, the file is replaced by
// the lines and one end mark. An include that does not complete leaves the nodelist as it was
// before it began. A missing nodelist raises 53 (kFileNotFound) naming it, and is not made; an
// include name that is the nodelist itself raises 75 (kAccessDenied); both before anything is
// appended.
void IncludeFile(RunContext& run);

}  // namespace zelta
