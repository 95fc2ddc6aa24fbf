// The whole run, in its fixed order, over one context.
#pragma once

#include "support/run_context.h"
#include "support/run_end.h"

namespace zelta {

// Runs zelta on the nodelist named by `command_tail` and tells how the process is to end. The
// channels are all closed when it returns; the caller finishes the screen view.
ProgramEnded RunProgram(RunContext& run, const Text& command_tail);

}  // namespace zelta
