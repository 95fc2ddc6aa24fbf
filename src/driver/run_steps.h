// The steps of the classic run that an update shares with it, from the opened lists to the final
// message.
#pragma once

#include <vector>

#include "nodelist/run_context.h"
#include "settings/config_file.h"

namespace zelta {

// From the opened lists to the final message: the header and the nodelist's first line, the
// net-only list or the pass, the small list named, the after-steps of a full one. The pass reads
// the files of `read_after_list` after the nodelist's own lines, as if they stood at its end.
void MakeSmallList(RunContext& run, std::vector<Text> read_after_list = {});

}  // namespace zelta
