// The run-wide state, carried by reference through every step: the nodelist name, the flags of the
// pass, and the services the steps use. The flags are set by the settings' look-ups and read by
// the pass; the error trap keeps its own count of retries.
#pragma once

#include <vector>

#include "base/text.h"
#include "files/channels.h"
#include "host/clock.h"
#include "host/process_runner.h"
#include "screen/console.h"

namespace zelta {

enum SectionState : int { kExcluded = 0, kRegionListed = 1, kZoneOpen = 2 };

struct RunFlags {
  int section_state = kExcluded;
  int net_listed = 0;
  int keep_host = 0;
  int no_comments = 0;
};

struct RunContext {
  Channels& channels;
  Console& console;
  Clock& clock;
  CommandRunner& commands;
  Text nodelist_name;
  RunFlags flags;
  // Files whose lines the pass reads after the nodelist's own, in this order, as if they stood at
  // its end; the pass takes them off the front as it opens them.
  std::vector<Text> read_after_list;
};

}  // namespace zelta
