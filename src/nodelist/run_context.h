// The run-wide state, carried by reference through every step: the nodelist name and the services
// the steps use. The pass keeps its own state, and the error trap its own count of retries.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "files/channels.h"
#include "host/clock.h"
#include "host/process_runner.h"
#include "screen/console.h"

namespace zelta {

class BinkdFile;

// A list the run wrote whole, and where its data ends: what an include into it would otherwise
// read the whole list again to learn.
struct WrittenList {
  Text name;
  std::string host_name;
  DataEnd end;
  // Synced as it stands: the build syncs its list before naming it.
  bool on_disk = false;
};

// The data end of a file of `length` bytes of lines, each ended by CR LF, with no end mark: a list
// the nodediff build wrote.
inline DataEnd WrittenWhole(int64_t length) { return {length, true, length > 0, false, length}; }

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
  // A dry run of the update: it decides as the update does and changes nothing.
  bool dry_run = false;
  // "--report": a new small list is compared with the one it replaces.
  bool report = false;
  // Plain lines for a person, shown once the run's screen is done: a dry run's plan, the changes
  // in the selection.
  std::vector<Text> after_screen;
  // The list the nodediff build made in this run, while nothing else has written to it.
  std::optional<WrittenList> written_list;
};

}  // namespace zelta
