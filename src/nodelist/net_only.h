// The net-only list: with "MYNET" the small list holds, after its first two lines, only the
// operator's own net, and the run ends.
#pragma once

#include "nodelist/run_context.h"
#include "nodelist/small_list.h"

namespace zelta {

// False when the configuration file holds no "MYNET" line. Otherwise it copies from the nodelist
// (channel 1) to the small list (channel 2) the first host line that begins with "HOST," and the
// net number line, and every line of the input after it up to the next host, region or zone line,
// and gives true: the list is then complete, and the run ends with it.
bool ExtractMyNet(RunContext& run, PassInput& input);

}  // namespace zelta
