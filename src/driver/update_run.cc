#include "driver/update_run.h"

#include <algorithm>

#include "base/paths.h"
#include "base/run_error.h"
#include "driver/after_steps.h"
#include "driver/run_steps.h"
#include "driver/update_plan.h"
#include "files/channel_numbers.h"
#include "nodelist/include_file.h"
#include "nodelist/list_date.h"
#include "nodelist/list_search.h"
#include "nodelist/net_only.h"
#include "nodelist/small_list.h"
#include "nodelist/update_record.h"
#include "settings/binkd_line.h"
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

// A nodediff's build that fails for what the nodediff holds is passed over; one that fails for
// the run's own sake (a full disk, a fault of the program) ends the run.
bool CandidatesFault(const RunError& error) {
  switch (error.code()) {
    case kOverflow:
    case kInputPastEnd:
    case kNodeDiffDoesNotFit:
    case kArchiveUnreadable:
    case kAccessDenied:
    case kFileNotFound:
      return true;
    default:
      return false;
  }
}

// The list the catch-up stands at, run.nodelist_name: its first line and, in a dry run, what it
// would be made of.
struct ListAtHand {
  Text first_line;
  PlannedList planned;
};

// The list `names` makes from the list at hand, built and named; in a dry run judged in memory by
// the same rules and only told of.
Text MakeNextList(RunContext& run, const Text& base, ListAtHand& list, const NodeDiffNames& names) {
  Text made_first_line;
  auto name_for = [&](const BuiltList& built) {
    made_first_line = built.first_line;
    return NameOfBuiltList(run, base, list.first_line, built);
  };
  if (!run.dry_run) {
    Text name = BuildAndName(run, names, name_for);
    list.first_line = made_first_line;
    return name;
  }
  Text applying = "Would apply " + names.diff_name + " to " + names.old_name;
  try {
    Text name = PlanAndName(run.channels, list.planned, names, name_for);
    run.after_screen.push_back(applying + " to make " + name);
    list.first_line = made_first_line;
    return name;
  } catch (const RunError&) {
    run.after_screen.push_back(applying + ": passed over");
    throw;
  }
}

// The first of the nodediffs that fit the current list and build a complete list of a later
// date; each that does not is refused. False when none does.
bool ApplyOneNodeDiff(RunContext& run, const Text& base, const Survey& survey, ListAtHand& list,
                      std::vector<Refusal>& refused, bool& any_fitted) {
  for (const NodeDiffNames& names : FittingNodeDiffs(survey, run.nodelist_name, list.first_line)) {
    any_fitted = true;
    try {
      run.nodelist_name = MakeNextList(run, base, list, names);
      return true;
    } catch (const RunError& error) {
      if (!CandidatesFault(error)) throw;
      Text shown = names.archived_member.empty()
                       ? names.diff_name
                       : names.diff_name + " (" + names.archived_member + ")";
      refused.push_back(
          {shown,
           error.reason().empty() ? "cannot be built (error " + std::to_string(error.code()) + ")"
                                  : error.reason(),
           error.code() == kArchiveUnreadable ? kArchiveUnreadable : kNodeDiffDoesNotFit});
    }
  }
  return false;
}

// Every nodediff that fits the current list is applied in turn, each new list complete and named
// before the next is looked for, so that a run that ends part-way leaves the last complete list
// for the next run to go on from. Each step moves the list's date forward, and no list is dated
// after tomorrow: the catch-up ends. True when a nodediff fitted the last list at all.
bool CatchUp(RunContext& run, const Text& base, const Survey& survey, ListAtHand& list,
             std::vector<Refusal>& refused) {
  bool any_fitted = false;
  for (int applied = 0;; ++applied) {
    // A list this run made has its name on the disk before a list is made from it: a power loss
    // could otherwise keep the newer list's name and lose the older one's, a list no later run
    // makes again.
    if (applied > 0 && !run.dry_run) SyncNameOf(run, run.nodelist_name);
    any_fitted = false;
    if (!ApplyOneNodeDiff(run, base, survey, list, refused, any_fitted)) return any_fitted;
  }
}

// The include files are read where the classic run appends them, and shown as it shows them; each
// is opened once here, so that one that is missing ends the run at the same place.
void ShowIncludes(RunContext& run, const std::vector<Text>& includes) {
  for (const Text& name : includes) {
    ShowAdding(run, name);
    run.channels.OpenChannel(kIncludeChannel, name, OpenMode::kInput);
    run.channels.CloseChannel(kIncludeChannel);
  }
}

// The pass looks the list's region and host lines up in the selection file, which a dry run opens
// as the pass would, so that a missing one ends it where it ends the run (53); a net-only list
// needs none.
void OpenSelectionAsThePassWould(RunContext& run) {
  Channels& channels = run.channels;
  channels.OpenChannel(kConfigChannel, kConfigFileName, OpenMode::kInput);
  bool net_only = ScanDirective(channels, "MYNET");
  channels.CloseChannel(kConfigChannel);
  if (net_only) return;
  channels.OpenChannel(kSelectionChannel, kSelectionFileName, OpenMode::kInput);
  channels.CloseChannel(kSelectionChannel);
}

std::optional<BinkdSource> WriteSmallList(RunContext& run, const std::vector<Text>& includes,
                                          const std::optional<BinkdSource>& kept) {
  ShowIncludes(run, includes);
  return MakeSmallList(run, includes, kept);
}

// The small list and its after-steps, unless the record says they were made from exactly these
// inputs and the small list still holds what was written; the record follows them. The binkd file
// is written with the small list only when its BINKD line or its node lines changed, or when it
// no longer holds what was written: a week whose list changed no selected node's IBN or INA flag,
// or an edit elsewhere in ZELTA.CFG, leaves it as it was, and binkd is not given a new file that
// says the same. A dry run tells which, and why, and of each after-step.
void BringSmallListUpToDate(RunContext& run, const Text& record, const ListAtHand& list) {
  std::vector<Text> includes = IncludeNames(run);
  std::optional<Text> digest = run.dry_run ? std::optional(list.planned.digest) : std::nullopt;
  std::vector<Text> inputs = RecordInputs(run, includes, digest);
  Text small_list = SmallListName(run.nodelist_name);
  std::optional<Text> binkd_line = ReadBinkdLine(run.channels);
  std::optional<BinkdLine> binkd = binkd_line ? ParseBinkdLine(*binkd_line) : std::nullopt;
  std::optional<Text> why = WhyRecordDiffers(run, record, inputs, small_list, binkd);
  if (!why) {
    ShowLine(run.console, run.nodelist_name + " is up to date.");
    if (run.dry_run) PlanSmallListKept(run, small_list, binkd);
    return;
  }
  if (run.dry_run) {
    ShowIncludes(run, includes);
    OpenSelectionAsThePassWould(run);
    return PlanSmallListWritten(run, record, small_list, *why, binkd);
  }
  std::optional<BinkdSource> kept = binkd ? KeptBinkdSource(run, record, *binkd) : std::nullopt;
  std::optional<BinkdSource> made = WriteSmallList(run, includes, kept);
  WriteRecord(run, record, inputs, small_list, made);
}

// Each file refused, and why: the day that brings a whole file heals it.
void ShowRefusals(RunContext& run, const std::vector<Refusal>& refused) {
  for (const Refusal& refusal : refused) ShowLine(run.console, refusal.file + ": " + refusal.why);
}

void EndIfRefused(RunContext& run, const std::vector<Refusal>& refused) {
  if (refused.empty()) return;
  ShowRefusals(run, refused);
  bool any_misfit = std::any_of(refused.begin(), refused.end(), [](const Refusal& refusal) {
    return refusal.code == kNodeDiffDoesNotFit;
  });
  ProgramEnd(any_misfit ? kNodeDiffDoesNotFit : kArchiveUnreadable);
}

Text JoinedNames(const std::vector<const SurveyedFile*>& files) {
  Text joined;
  for (const SurveyedFile* file : files) {
    if (!joined.empty()) joined += ", ";
    joined += file->member.empty() ? file->name : file->member;
  }
  return joined;
}

// Nodediffs of later days and none for this one: a week was lost on its way, and no age limit
// needs to pass before the operator hears of it.
void EndIfAWeekIsMissing(RunContext& run, const Survey& survey, const Text& first_line) {
  std::vector<const SurveyedFile*> later = LaterNodeDiffs(survey, first_line);
  if (later.empty()) return;
  const Text& from = later.front()->lines[0];
  std::optional<int> day = StatedDayNumber(from);
  Text day_text = day ? "day " + std::to_string(*day) : "the list of \"" + from + "\"";
  ShowLine(run.console, run.nodelist_name + ": the nodediff to " + day_text +
                            " has not come; nodediffs from " + day_text + " on are here (" +
                            JoinedNames(later) + "). A full list of " + day_text +
                            " or later ends the wait.");
  ProgramEnd(kListTooOld);
}

void ShowUnreadable(RunContext& run, const Survey& survey) {
  for (const Refusal& unreadable : survey.unreadable) {
    ShowLine(run.console, "Passed over " + unreadable.file + ": " + unreadable.why);
  }
}

// The age of the list the run ends with, by the date it states, else by when it was written.
void EndIfTooOld(RunContext& run, const Survey& survey, const Text& first_line, int max_age) {
  std::optional<ListDate> date = StatedDate(first_line);
  int64_t day = date
                    ? DayCount(*date)
                    : LocalDayCount(ModifiedTime(run.channels.fs(), run.nodelist_name).value_or(0));
  int64_t age = DayCount(run.clock.Now()) - day;
  if (age <= max_age) return;
  ShowLine(run.console, run.nodelist_name + " is " + std::to_string(age) +
                            " days old: no newer nodediff or nodelist has come.");
  // What could not be read may be what has come.
  ShowUnreadable(run, survey);
  ProgramEnd(kListTooOld);
}

}  // namespace

Text UpdateBase(const Options& options) { return ListBase(options.update_name); }

void RunUpdateSteps(RunContext& run, const Options& options) {
  run.after_steps_must_succeed = true;
  Text base = UpdateBase(options);
  if (run.dry_run) PlanBegins(run, options.update_name);
  ShowLine(run.console, "Checking .CFG");
  RefuseSettings(run, base);
  Text record = RecordName(base);
  Survey survey = SurveyDirectory(run, base);
  std::vector<Refusal> refused;
  std::optional<StartList> start =
      TakeStartList(run, base, survey, RecordedListOf(run, record), refused);
  if (!start) {
    if (run.dry_run) PlanFiles(run, base, survey, refused, nullptr, nullptr);
    EndIfRefused(run, refused);
  }
  run.nodelist_name = start->name;
  ListAtHand list{run.dry_run ? start->planned.first_line
                              : FirstLine(run.channels, run.nodelist_name).value_or(""),
                  start->planned};
  if (run.dry_run) PlanStartList(run, *start);
  size_t plan_of_builds = run.after_screen.size();
  bool fitted = CatchUp(run, base, survey, list, refused);
  for (Refusal& unreadable : UnreadableCandidates(survey, base, run.nodelist_name)) {
    refused.push_back(std::move(unreadable));
  }
  if (run.dry_run) {
    PlanFiles(run, base, survey, refused, &*start, &list.planned, plan_of_builds);
  }
  BringSmallListUpToDate(run, record, list);
  EndIfRefused(run, refused);
  if (!fitted) EndIfAWeekIsMissing(run, survey, list.first_line);
  EndIfTooOld(run, survey, list.first_line, options.max_age);
}

}  // namespace zelta
