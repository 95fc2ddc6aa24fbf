// The run-wide state, carried by reference through every step: the nodelist name and the services
// the steps use. The pass keeps its own state, and the error trap its own count of retries.
#pragma once

#include "base/text.h"
#include "files/channels.h"
#include "host/clock.h"
#include "host/process_runner.h"
#include "screen/console.h"

namespace zelta {

class BinkdFile;

struct RunContext {
  Channels& channels;
  Console& console;
  Clock& clock;
  CommandRunner& commands;
  // The command tail until a nodediff is applied, then the new nodelist's name.
  Text nodelist_name;
  // Set by the update, which runs unattended: nobody watches its SHELL lines, so one whose command
  // fails must end the run with a status that says so. The classic run leaves them unexamined.
  bool after_steps_must_succeed = false;
  // While the small list is written with a BINKD line: the file that takes its nodes' node lines.
  BinkdFile* binkd_file = nullptr;
};

}  // namespace zelta
