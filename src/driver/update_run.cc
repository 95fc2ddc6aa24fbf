#include "driver/update_run.h"

#include <algorithm>

#include "base/paths.h"
#include "base/run_error.h"
#include "driver/after_steps.h"
#include "driver/run_steps.h"
#include "files/channel_numbers.h"
#include "nodelist/list_date.h"
#include "nodelist/list_search.h"
#include "nodelist/net_only.h"
#include "nodelist/small_list.h"
#include "settings/config_file.h"
#include "settings/directive_check.h"
#include "settings/selection_file.h"

namespace zelta {

namespace {

void ShowLine(Console& console, const Text& line) {
  console.PrintText(line);
  console.EndLine();
}

// Nothing is done when the configuration file holds a line the update cannot go on with.
void RefuseSettings(RunContext& run, const Text& base) {
  // The shell runs here, where the small list is the base's directory and the name zelta gives it.
  Text small_list =
      PathIn(DirectoryOf(base), UpperCase(LastComponent(SmallListName(base + ".ddd"))));
  std::optional<std::vector<Text>> refused = RefusedForUpdate(run.channels, small_list);
  if (!refused) return;
  for (const Text& line : *refused) ShowLine(run.console, line);
  ProgramEnd(kRefusedSettings);
}

// Every nodediff that fits the current list is applied in turn, each new list complete and named
// before the next is looked for, so that a run that ends part-way leaves the last complete list
// for the next run to go on from. A nodediff that would give back a list already met (its own
// list's name or first line) ends the catch-up, which could otherwise go round for ever.
int CatchUp(RunContext& run) {
  Channels& channels = run.channels;
  int applied = 0;
  std::vector<Text> met;
  while (std::optional<NodeDiffNames> names = FindFittingNodeDiff(run, run.nodelist_name)) {
    Text old_first_line = *FirstLine(channels, run.nodelist_name);
    met.push_back(old_first_line);
    std::optional<Text> new_first_line = NewFirstLine(channels, *names, old_first_line);
    names->new_name = NewListName(run.nodelist_name, *names, new_first_line);
    bool same_name = UpperCase(names->new_name) == UpperCase(run.nodelist_name);
    bool met_before =
        new_first_line && std::find(met.begin(), met.end(), *new_first_line) != met.end();
    if (same_name || met_before) break;
    // A list this run made has its name on the disk before a list is made from it: a power loss
    // could otherwise keep the newer list's name and lose the older one's, a list no later run
    // makes again.
    if (applied > 0) SyncNameOf(run, run.nodelist_name);
    BuildNodeDiff(run, *names);
    run.nodelist_name = names->new_name;
    ++applied;
  }
  return applied;
}

std::vector<Text> IncludeNames(RunContext& run) {
  Channels& channels = run.channels;
  std::vector<Text> names;
  channels.OpenChannel(kConfigChannel, kConfigFileName, OpenMode::kInput);
  while (ScanDirective(channels, "INCLUDE")) {
    // The name is the line after the directive, and the scan goes on after it; a directive on the
    // last line ends the run with 62 as in the classic run.
    Text name = channels.ReadLine(kConfigChannel);
    if (!name.empty()) names.push_back(name);
  }
  channels.CloseChannel(kConfigChannel);
  return names;
}

// The include files are read where the classic run appends them, and shown as it shows them; each
// is opened once here, so that one that is missing ends the run at the same place.
void ShowIncludes(RunContext& run, const std::vector<Text>& includes) {
  for (const Text& name : includes) {
    run.console.PrintText("Adding ");
    run.console.PrintText(name);
    run.console.PrintText(" to ");
    run.console.PrintText(run.nodelist_name);
    run.console.EndLine();
    run.channels.OpenChannel(kIncludeChannel, name, OpenMode::kInput);
    run.channels.CloseChannel(kIncludeChannel);
  }
  run.console.ShowNow();
}

// The small list is current when it names this list and is newer than every file it was made
// from: an edited setting or points file makes it be written again, and so does a list delivered
// again under the same name (a corrected one, or next year's of the same day number).
bool SmallListIsCurrent(RunContext& run, const std::vector<Text>& includes) {
  GuardedFileSystem& fs = run.channels.fs();
  Text small_list = SmallListName(run.nodelist_name);
  std::optional<int64_t> written = ModifiedTime(fs, small_list);
  if (!written) return false;
  std::optional<Text> header = FirstLine(run.channels, small_list);
  if (!header || !UpperCase(*header).starts_with(UpperCase(";A " + run.nodelist_name + " "))) {
    return false;
  }
  std::vector<Text> sources = includes;
  sources.push_back(kConfigFileName);
  for (const Text& source : sources) {
    std::optional<int64_t> changed = ModifiedTime(fs, source);
    if (!changed || *changed >= *written) return false;
  }
  // The small list is written after the list it is made from, often within the same tick of the
  // file system's clock: a list of the same time is the one it was made from.
  std::optional<int64_t> list = ModifiedTime(fs, run.nodelist_name);
  if (!list || *list > *written) return false;
  // A net-only list needs no selection file.
  std::optional<int64_t> selection = ModifiedTime(fs, kSelectionFileName);
  return !selection || *selection < *written;
}

void WriteSmallList(RunContext& run, const std::vector<Text>& includes) {
  ShowIncludes(run, includes);
  run.read_after_list = includes;
  MakeSmallList(run);
}

// The age of the list the run ends with, by the date it states, else by when it was written.
void EndIfTooOld(RunContext& run, int max_age) {
  std::optional<Text> first_line = FirstLine(run.channels, run.nodelist_name);
  std::optional<ListDate> date = first_line ? StatedDate(*first_line) : std::nullopt;
  int64_t day = date
                    ? DayCount(*date)
                    : LocalDayCount(ModifiedTime(run.channels.fs(), run.nodelist_name).value_or(0));
  int64_t age = DayCount(run.clock.Now()) - day;
  if (age <= max_age) return;
  ShowLine(run.console, run.nodelist_name + " is " + std::to_string(age) +
                            " days old: no newer nodediff or nodelist has come.");
  ProgramEnd(kListTooOld);
}

}  // namespace

Text UpdateBase(const Options& options) { return ListBase(options.update_name); }

void RunUpdateSteps(RunContext& run, const Options& options) {
  run.after_steps_must_succeed = true;
  Text base = UpdateBase(options);
  ShowLine(run.console, "Checking .CFG");
  RefuseSettings(run, base);
  StartList start = FindStartList(run, base);
  run.nodelist_name = start.name;
  int applied = CatchUp(run);
  std::vector<Text> includes = IncludeNames(run);
  if (!start.unpacked && applied == 0 && SmallListIsCurrent(run, includes)) {
    ShowLine(run.console, run.nodelist_name + " is up to date.");
  } else {
    WriteSmallList(run, includes);
  }
  EndIfTooOld(run, options.max_age);
}

}  // namespace zelta
