// The net-only list: with "MYNET" the small list holds, after its first two lines, only the
// operator's own net, and the run ends.
#pragma once

#include <optional>

#include "nodelist/run_context.h"
#include "nodelist/small_list.h"

namespace zelta {

// What the configuration file says of the list the run writes, in one reading of it: the first
// "MYNET" line's net, and the first BINKD line.
struct SmallListSettings {
  // "HOST," and the line after "MYNET": the host line the net-only list begins with.
  std::optional<Text> my_net_key;
  std::optional<Text> binkd_line;
};

// Reads the configuration file through to its end. With "MYNET" it shows that the net-only list
// is made before it reads the net's line, which a MYNET on the file's last line does not have
// (62, kInputPastEnd).
SmallListSettings ReadSmallListSettings(RunContext& run);

// Copies from the nodelist (channel 1) to the small list (channel 2) the first host line that
// begins with `search_key`, and every line of the input after it up to the next host, region or
// zone line: the list is then complete, and the run ends with it.
void ExtractMyNet(RunContext& run, PassInput& input, const Text& search_key);

}  // namespace zelta
