// The steps after the small list is complete and closed: the configuration file read once more,
// from its first line to its last, carrying out every "DELETE OLD", "RENAME" and "SHELL" line in
// the order in which they stand, each time one stands there.
#pragma once

#include <vector>

#include "nodelist/run_context.h"

namespace zelta {

// "DELETE OLD" deletes the file under the nodelist name. "RENAME" gives the small list the last
// component of the nodelist name, upper-cased, in the small list's own directory; it never
// replaces a file of that name in any case, and a rename that cannot be done shows its reason at
// the cursor and is no error of the run. A line whose first five characters are "SHELL" runs the
// line less its first six characters, in the letter case it was written in; a line that is
// exactly "SHELL" raises 5 (kInvalidArgument). Ends with every channel closed.
//
// When the run's after-steps must succeed (an update), a line that is exactly "SHELL", a command
// that ends otherwise than with status 0 and an interpreter that cannot be started are failures
// instead: the later lines still run, and then the first failed line is shown with how it ended
// and the run ends with kAfterStepFailed (79).
void RunAfterSteps(RunContext& run);

// The after-steps an update would carry out, for a dry run's plan, which starts nothing: a line
// for each SHELL line, with the interpreter and arguments it would be started with, or why it
// could not but fail. True in `fails` when one could not.
std::vector<Text> PlannedAfterSteps(RunContext& run, bool& fails);

// Puts the name `file` has on the disk, by a sync of the directory it stands in.
void SyncNameOf(RunContext& run, const Text& file);

}  // namespace zelta
