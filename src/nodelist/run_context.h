// The run-wide state, carried by reference through every step: the nodelist name, the flags of the
// pass, and the services the steps use. The flags are set by the settings' look-ups and read by
// the pass; the error trap keeps its own count of retries.
#pragma once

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
};

}  // namespace zelta
