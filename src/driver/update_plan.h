// The plan a dry run of the update tells, a line for each thing it decides, in words for a
// person: the list it starts from and why, what each file of the directory is to it, the lists it
// would make, whether the small list and the binkd file would be written and why, and each
// after-step as it would be started. The lines are shown once the run's screen is done.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "base/run_end.h"
#include "nodelist/list_search.h"
#include "nodelist/run_context.h"
#include "settings/binkd_line.h"

namespace zelta {

void PlanBegins(RunContext& run, const Text& update_name);

void PlanStartList(RunContext& run, const StartList& start);

// A line for each file of the survey, in name order, put before the line at `at` (the first of
// the lists the catch-up would make), at the end when there is none. `start` and `planned` are
// none when no list was complete.
void PlanFiles(RunContext& run, const Text& base, const Survey& survey,
               const std::vector<Refusal>& refused, const StartList* start,
               const PlannedList* planned, size_t at = static_cast<size_t>(-1));

// The small list is kept, and with `binkd`, the BINKD line, its binkd file.
void PlanSmallListKept(RunContext& run, const Text& small_list,
                       const std::optional<BinkdLine>& binkd);

// The small list would be written, for `why`; with `binkd`, its binkd file too, unless `record`
// stands for it, and then only for other node lines, which the dry run does not make. The
// after-steps would follow: one that could not but fail ends the dry run as it would end the run,
// with 79.
void PlanSmallListWritten(RunContext& run, const Text& record, const Text& small_list,
                          const Text& why, const std::optional<BinkdLine>& binkd);

// The last line of every dry run's plan.
Text PlannedExitStatus(const ProgramEnded& ended);

}  // namespace zelta
