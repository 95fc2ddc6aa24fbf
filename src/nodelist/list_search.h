// Finding a network's lists by what they hold, whatever the network calls them: the newest full
// nodelist named BASE.ddd (by the date its first line states), an archived full list newer than
// it, and the nodediffs that fit a list (a file whose first line is the list's first line and
// whose second line is an A, C or D command).
#pragma once

#include <optional>
#include <vector>

#include "nodelist/node_diff.h"
#include "nodelist/run_context.h"

namespace zelta {

// The base a list name stands for: NODELIST.325 gives NODELIST, a name without a day number
// (NODELIST, nodes/FSXNET) is its own base.
Text ListBase(const Text& name);

// The list the update starts from.
struct StartList {
  Text name;
  bool unpacked = false;  // taken from an archive in this run
};

// The newest full nodelist BASE.ddd in the base's directory, newest by the date its first line
// states, else by its modification time; zelta's own small lists are never taken. An archived
// full list (BASE.Zdd, .Add, .Ldd, .Rdd, .Jdd) of a later day than it is unpacked to BASE.ddd,
// named after the day number it states, once the CRC its first line states holds (65 naming the
// archive otherwise, nothing changed). 53 naming BASE.ddd when there is no list at all.
StartList FindStartList(RunContext& run, const Text& base);

// The nodediff that fits the list `list_name`, none when no file does: first the nodediffs its
// name points to, then every other file of its directory in name order.
std::optional<NodeDiffNames> FindFittingNodeDiff(RunContext& run, const Text& list_name);

// The first line of the list the nodediff makes, as far as its commands tell it before any old
// line but the first is copied; none when they do not.
std::optional<Text> NewFirstLine(Channels& channels, const NodeDiffNames& names,
                                 const Text& old_first_line);

// The name of the list a nodediff makes from `list_name` (BASE.ddd): BASE and the day number its
// new first line states; else the name the classic run gives it, seven days on.
Text NewListName(const Text& list_name, const NodeDiffNames& names,
                 const std::optional<Text>& new_first_line);

// The first line of a file; none when it is empty.
std::optional<Text> FirstLine(Channels& channels, const Text& name);

// When the file `name` was last written, in nanoseconds since the epoch; none when it is missing.
std::optional<int64_t> ModifiedTime(GuardedFileSystem& fs, const Text& name);

}  // namespace zelta
