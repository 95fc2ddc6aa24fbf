// Finding a network's lists by what they hold, whatever the network calls its files and however
// they are packed: the newest complete full list of a base name, and the nodediffs that fit a
// list (a file, or an archive's member, whose first line is the list's first line and whose second
// line is a nodediff's command). File times decide nothing that a file's content can decide.
#pragma once

#include <optional>
#include <vector>

#include "nodelist/node_diff.h"
#include "nodelist/run_context.h"
#include "nodelist/update_record.h"

namespace zelta {

// The base a list name stands for: NODELIST.325 gives NODELIST, a name without a day number
// (NODELIST, nodes/FSXNET) is its own base.
Text ListBase(const Text& name);

// The name of the base's list of a day: BASE and the day number as three digits.
Text ListNameForDay(const Text& base, int day_number);

// A file the update would have taken and did not, and why.
struct Refusal {
  Text file;
  Text why;
  int code = 0;  // 65 (kNodeDiffDoesNotFit) or 66 (kArchiveUnreadable)
};

// One file of the base's directory, or one member of an archive there, by its first lines.
struct SurveyedFile {
  Text name;                // the file as the run names it, directory part and all
  Text member;              // the archive's member it is; empty for a plain file
  std::vector<Text> lines;  // its first two lines, as many as it has
  int64_t modified = 0;     // the file's time, for a list that states no date
};

// What the base's directory holds, listed once: the files the search could read, and those it
// could not, which are passed over.
struct Survey {
  std::vector<SurveyedFile> files;
  std::vector<Refusal> unreadable;
  std::vector<Text> irregular;  // entries that are no regular file, which are never read
};

Survey SurveyDirectory(RunContext& run, const Text& base);

// The newest complete full list of the base: by the date its first line states (a list that
// states none comes after every one that does, ordered by its file time), never one dated after
// tomorrow, never a small list. A list that states a CRC is complete when the CRC holds; one that
// states none when it has at least half the lines of the next older list. A list `known` names,
// with the digest it had, was found complete before. An archived full list of a later date than
// every plain one is unpacked and named BASE.ddd once complete. Every list passed over is added
// to `refused`; 53 naming BASE.??? when no list is there at all, none when none is complete.
// In a dry run nothing is unpacked: an archived list is checked as its member is read.
struct StartList {
  Text name;
  bool unpacked = false;  // taken from an archive in this run
  Text why;               // why it is the one, in words for the operator
  PlannedList planned;    // in a dry run: what the list is, as it stands or would be unpacked
};
std::optional<StartList> TakeStartList(RunContext& run, const Text& base, const Survey& survey,
                                       const std::optional<RecordedList>& known,
                                       std::vector<Refusal>& refused);

// The name a list built from the list of `current_first_line` takes: BASE and the day of the year
// of the date its first line states, which is the day number a network states with it. 65
// (kNodeDiffDoesNotFit), with why, for a list that may not be taken: one that states no date, or
// none later than the list it is made from, or one after tomorrow, or one that states no CRC and
// has fewer than half the lines of the list it is made from. So every step of a catch-up moves the
// date forward.
Text NameOfBuiltList(RunContext& run, const Text& base, const Text& current_first_line,
                     const BuiltList& built);

// The nodediffs that fit the list `list_name`: first the ones its name points to, then every
// other file or member of the directory in name order.
std::vector<NodeDiffNames> FittingNodeDiffs(const Survey& survey, const Text& list_name,
                                            const Text& first_line);

// The files the search could not read that have the name of a list of the base, of an archived
// one, or of a nodediff of `list_name`: files the update was waiting for, which did not come
// whole. Every other file that cannot be read is passed over, and named only when the run ends
// with 77.
std::vector<Refusal> UnreadableCandidates(const Survey& survey, const Text& base,
                                          const Text& list_name);

// The files and members that are nodediffs of the network of `first_line` for a later date than
// it states, earliest first: when none fits the list, these tell of a nodediff that never came.
std::vector<const SurveyedFile*> LaterNodeDiffs(const Survey& survey, const Text& first_line);

// What a file of the survey is to the update of `base`, by its first lines: a full list of the
// base, another full list, a nodediff, a small list, or nothing of a network's.
enum class FileKind { kListOfBase, kOtherList, kNodeDiff, kSmallList, kNoList };
FileKind KindOf(const SurveyedFile& file, const Text& base);

// A file of the survey as the run names it: an archive's member after its archive.
Text ShownName(const SurveyedFile& file);

// The first line of a file; none when it is empty.
std::optional<Text> FirstLine(Channels& channels, const Text& name);

// When the file `name` was last written, in nanoseconds since the epoch; none when it is missing.
std::optional<int64_t> ModifiedTime(GuardedFileSystem& fs, const Text& name);

}  // namespace zelta
