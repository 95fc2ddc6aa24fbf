// The steps of the classic run that an update shares with it, from the opened lists to the final
// message.
#pragma once

#include <vector>

#include "nodelist/binkd_file.h"
#include "nodelist/run_context.h"
#include "settings/config_file.h"

namespace zelta {

// From the opened lists to the final message: the header and the nodelist's first line, the
// net-only list or the pass, the small list named, and with a BINKD line the binkd file, the
// after-steps of a full one. The pass reads the files of `read_after_list` after the nodelist's
// own lines, as if they stood at its end. A binkd file made from `kept` is not written again.
// Gives what the binkd file was made from, when there is a BINKD line.
std::optional<BinkdSource> MakeSmallList(RunContext& run, std::vector<Text> read_after_list = {},
                                         const std::optional<BinkdSource>& kept = std::nullopt);

}  // namespace zelta
