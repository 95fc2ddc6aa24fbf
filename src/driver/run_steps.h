// The steps of the classic run that an update shares with it, from the opened lists to the final
// message.
#pragma once

#include "nodelist/run_context.h"
#include "settings/config_file.h"

namespace zelta {

// Opens the nodelist on channel 1 and the staged small list on channel 2, writes the header line
// and copies the nodelist's first line.
void OpenListsAndCopyHead(RunContext& run);

// The lines shown before the pass: KEEPHOST's and "Adding Admin to ZELTA.ZLT".
void ShowPassStart(Console& console, const ListFlags& flags);

// Names the complete small list, runs the after-steps of a full one and shows the final message.
void FinishSmallList(RunContext& run, bool net_only);

}  // namespace zelta
