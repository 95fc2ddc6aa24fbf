// The update: one command that keeps the small list current week after week, whatever the
// network calls its files. It starts from the newest full list of a base name, applies every
// nodediff that fits it in turn, reads the include files after the list's own lines without
// changing the full list, and writes the small list only when something has changed. A list that
// is older than the operator allows ends the run with 77; a SHELL line that fails ends it with 79
// once the last after-step has run.
#pragma once

#include "driver/command_line.h"
#include "nodelist/run_context.h"

namespace zelta {

inline constexpr int kListTooOld = 77;
inline constexpr int kRefusedSettings = 78;
inline constexpr int kAfterStepFailed = 79;

// The base name the update works on, whose directory the run holds.
Text UpdateBase(const Options& options);

// The update's steps, after the error trap is armed and the directories are held.
void RunUpdateSteps(RunContext& run, const Options& options);

}  // namespace zelta
