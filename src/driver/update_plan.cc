/*
 * Turns the decisions of a dry update into sentences and collects them in run.after_screen, so the
 * order of the calls is the order a person reads. The opening line and the start list come first,
 * then the catch-up appends its own lines. The file lines are slipped in ahead of those by index,
 * and the small list, binkd file and after-steps close the plan. For each surveyed file a
 * short-lived view of the survey, the refusals, the start list and the planned chain picks the
 * sentence. The exit status is handed back as text and not added here.
 */
#include "driver/update_plan.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "base/run_end.h"
#include "driver/after_steps.h"
#include "driver/update_run.h"
#include "nodelist/binkd_file.h"
#include "nodelist/list_date.h"
#include "nodelist/update_record.h"

namespace zelta {

namespace {

void AddToPlan(RunContext& run, Text line) { run.after_screen.push_back(std::move(line)); }

// The name is resolved against the directory of run.nodelist_name, so that must already name the
// list the run ends with.
Text BinkdFileOf(RunContext& run, const BinkdLine& binkd) {
  return "Binkd file: " +
         ShownBinkdFileName(BinkdFileName(DirectoryOf(run.nodelist_name), binkd.file));
}

// The run writes the binkd file the record stands for again only when the pass makes other node
// lines for it, and the dry run runs no pass.
void PlanBinkdFileWritten(RunContext& run, const Text& record, const BinkdLine& binkd) {
  // A reason found here makes the writing certain; without one it still depends on node lines that
  // only a pass could give.
  if (std::optional<Text> why = WhyBinkdFileDiffers(run, record, binkd)) {
    return AddToPlan(run, BinkdFileOf(run, binkd) + " would be written: " + *why);
  }
  AddToPlan(run, BinkdFileOf(run, binkd) +
                     " would be written only if its node lines change (the nodes selected, their "
                     "IBN or INA flags): the dry run does not make them");
}

// The day a first line is of, as the update's messages name it.
Text DayOf(const Text& first_line) {
  if (std::optional<int> day = StatedDayNumber(first_line)) return "day " + std::to_string(*day);
  if (std::optional<ListDate> date = StatedDate(first_line)) {
    return "day " + std::to_string(DayOfYear(*date));
  }
  return "a list that states no date";
}

// A count that runs on across years, so that the first list of January compares as later than the
// last of December, which day numbers within a year would get wrong. None when the line states no
// date, and callers then compare nothing.
std::optional<int64_t> DaysOf(const Text& first_line) {
  std::optional<ListDate> date = StatedDate(first_line);
  if (!date) return std::nullopt;
  return DayCount(*date);
}

// Both must match, since several members of one archive share its file name.
bool IsFile(const SurveyedFile& file, const Text& name, const Text& member) {
  return file.name == name && file.member == member;
}

// Everything the dry run has decided that a file's line tells of.
struct Decided {
  // Borrowed from the caller of PlanFiles and used only during that call. The two pointers are
  // null when no complete list was found.
  const Text& base;
  const Survey& survey;
  const std::vector<Refusal>& refused;
  const StartList* start;
  const PlannedList* planned;

  // Refusals carry the shown name, archive member included, so the match is on that text; the
  // first one for a file is told.
  const Refusal* RefusalOf(const SurveyedFile& file) const {
    Text shown = ShownName(file);
    for (const Refusal& refusal : refused) {
      if (refusal.file == shown) return &refusal;
    }
    return nullptr;
  }

  // The first line of the list the nodediff `at` of the chain makes: the next one's, or the last
  // list's.
  Text MadeBy(size_t at) const {
    // With two nodediffs applied, the first makes the list that the second starts from, so the
    // second's own first line describes it; the second makes the planned end list. Needs a
    // non-null `planned`, which Applied checks before calling.
    if (at + 1 == planned->applied.size()) return planned->first_line;
    const NodeDiffNames& next = planned->applied[at + 1];
    for (const SurveyedFile& file : survey.files) {
      if (IsFile(file, next.diff_name, next.archived_member)) return file.lines[0];
    }
    return planned->first_line;
  }

  std::optional<Text> Applied(const SurveyedFile& file) const {
    if (planned == nullptr) return std::nullopt;
    for (size_t i = 0; i < planned->applied.size(); ++i) {
      const NodeDiffNames& names = planned->applied[i];
      if (!IsFile(file, names.diff_name, names.archived_member)) continue;
      return "the nodediff it would apply, from " + DayOf(file.lines[0]) + " to " +
             DayOf(MadeBy(i));
    }
    return std::nullopt;
  }

  bool IsStart(const SurveyedFile& file) const {
    return start != nullptr && IsFile(file, start->planned.file, start->planned.member);
  }

  Text EndFirstLine() const { return planned != nullptr ? planned->first_line : Text(); }

  // The days are equal only when both are stated: two lists without a date are not taken for the
  // same day.
  Text ListLine(const SurveyedFile& file) const {
    std::optional<int64_t> days = DaysOf(file.lines[0]);
    std::optional<int64_t> start_days =
        start != nullptr ? DaysOf(start->planned.first_line) : std::nullopt;
    if (days && start_days && *days == *start_days) {
      return "a list of the start list's day, " + DayOf(file.lines[0]) + ": not needed";
    }
    return "a list of an older day (" + DayOf(file.lines[0]) + ")";
  }

  Text NodeDiffLine(const SurveyedFile& file) const {
    Text end = EndFirstLine();
    std::optional<Text> network = NetworkOf(file.lines[0]);
    // Tested before the days, which say nothing across networks. A nodediff that names no network
    // counts as another's.
    if (!network || network != NetworkOf(end)) {
      return "another network's nodediff (" + (network ? *network : Text("no network named")) + ")";
    }
    std::optional<int64_t> days = DaysOf(file.lines[0]);
    std::optional<int64_t> end_days = DaysOf(end);
    // Days are measured against the end of the chain, not the start list. If the chain ends at day
    // 100, a nodediff from day 107 waits for the one from day 100, while one from day 93 is merely
    // old.
    if (days && end_days && *days > *end_days) {
      return "a nodediff of a later day, from " + DayOf(file.lines[0]) +
             ": the one before it has not come";
    }
    if (days && end_days && *days == *end_days) {
      return "a nodediff of another list of " + DayOf(file.lines[0]);
    }
    return "a nodediff of an older day, from " + DayOf(file.lines[0]);
  }

  Text OtherListLine(const SurveyedFile& file) const {
    std::optional<Text> network = NetworkOf(file.lines[0]);
    // The first test matters: two missing networks would compare equal.
    if (network && network == NetworkOf(EndFirstLine())) {
      return "a full list not named " + UpperCase(LastComponent(base)) +
             ".nnn: the update does not take it";
    }
    return "another network's list";
  }

  // The order decides. What the run did with a file goes before what its kind suggests; otherwise
  // the start list would be described as a list of its own day that is not needed. The sentences
  // for lists and nodediffs read lines[0], so an empty file has to end up as kNoList.
  Text Line(const SurveyedFile& file) const {
    if (std::optional<Text> applied = Applied(file)) return *applied;
    if (const Refusal* refusal = RefusalOf(file)) return "passed over: " + refusal->why;
    if (IsStart(file)) return "the start list";
    switch (KindOf(file, base)) {
      case FileKind::kListOfBase:
        return ListLine(file);
      case FileKind::kNodeDiff:
        return NodeDiffLine(file);
      case FileKind::kOtherList:
        return OtherListLine(file);
      case FileKind::kSmallList:
        return "a small list, which the update never starts from";
      case FileKind::kNoList:
        break;
    }
    return file.lines.empty() ? "empty: not a list" : "not a list or nodediff";
  }
};

}  // namespace

// Called before the settings are checked, so a plan cut short by a refused setting still has its
// heading.
void PlanBegins(RunContext& run, const Text& update_name) {
  AddToPlan(run, "Dry run of the update of " + update_name + ": nothing is changed or started.");
}

void PlanStartList(RunContext& run, const StartList& start) {
  Text line = "Start list: " + start.name;
  if (start.unpacked) {
    line += " from " + start.planned.file + " (" + start.planned.member + ")";
  }
  line += ", " + start.why;
  if (start.unpacked) line += "; the run would unpack it";
  AddToPlan(run, line);
}

// `at` is an index because the catch-up appends to the same vector after it is taken, which could
// invalidate an iterator.
void PlanFiles(RunContext& run, const Text& base, const Survey& survey,
               const std::vector<Refusal>& refused, const StartList* start,
               const PlannedList* planned, size_t at) {
  Decided decided{base, survey, refused, start, planned};
  std::vector<std::pair<Text, Text>> lines;
  for (const SurveyedFile& file : survey.files) {
    lines.emplace_back(file.name, "File " + ShownName(file) + ": " + decided.Line(file));
  }
  for (const Refusal& unreadable : survey.unreadable) {
    lines.emplace_back(unreadable.file,
                       "File " + unreadable.file + ": unreadable, passed over: " + unreadable.why);
  }
  for (const Text& name : survey.irregular) {
    lines.emplace_back(name, "File " + name + ": not a regular file, never read");
  }
  // Case is ignored first and breaks ties second, so the order is fixed even for names that differ
  // only in case. Being stable, the sort leaves members of one archive in survey order.
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
    return std::make_tuple(UpperCase(a.first), a.first) <
           std::make_tuple(UpperCase(b.first), b.first);
  });
  std::vector<Text>& shown = run.after_screen;
  // The default `at` is the largest size_t, which the minimum turns into the end of the plan.
  auto where = shown.begin() + static_cast<std::ptrdiff_t>(std::min(at, shown.size()));
  // Each insert may move the vector's storage, so the position is taken anew from its result;
  // stepping past it keeps the sorted order. With five lines and `at` 3, the old fourth and fifth
  // end up after all the file lines.
  for (auto& [name, line] : lines) where = std::next(shown.insert(where, std::move(line)));
}

void PlanSmallListKept(RunContext& run, const Text& small_list,
                       const std::optional<BinkdLine>& binkd) {
  constexpr std::string_view kKept =
      " is not written: the last update made it from these very files";
  AddToPlan(run, "Small list: " + UpperCase(small_list) + Text(kKept));
  if (binkd) AddToPlan(run, BinkdFileOf(run, *binkd) + Text(kKept));
  AddToPlan(run, "After-steps: none would run");
}

void PlanSmallListWritten(RunContext& run, const Text& record, const Text& small_list,
                          const Text& why, const std::optional<BinkdLine>& binkd) {
  AddToPlan(run, "Small list: " + UpperCase(small_list) + " would be written: " + why);
  if (binkd) PlanBinkdFileWritten(run, record, *binkd);
  bool fails = false;
  std::vector<Text> steps = PlannedAfterSteps(run, fails);
  if (steps.empty()) AddToPlan(run, "After-steps: none in ZELTA.CFG");
  for (Text& step : steps) AddToPlan(run, std::move(step));
  // Ends the run only after every step has been added, so the plan still shows the step that
  // fails.
  if (fails) ProgramEnd(kAfterStepFailed);
}

Text PlannedExitStatus(const ProgramEnded& ended) {
  // A break ends the dry run itself, before its plan is complete.
  if (ended.signal_number != 0) return "Stopped by signal " + std::to_string(ended.signal_number);
  // Status 0 gives "Exit status: 0", and 79 gives "Exit status: 79, as the run would end".
  return "Exit status: " + std::to_string(ended.exit_status) +
         (ended.exit_status == 0 ? "" : ", as the run would end");
}

}  // namespace zelta
