// The update: one command that keeps the small list current week after week, whatever the
// network calls its files. It starts from the newest full list of a base name, applies every
// nodediff that fits it in turn, reads the include files after the list's own lines without
// changing the full list, and writes the small list only when something has changed. A list that
// is older than the operator allows ends the run with 77.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "driver/run_program.h"

namespace zelta {

inline constexpr int kListTooOld = 77;
inline constexpr int kRefusedSettings = 78;
inline constexpr int kDefaultMaxAge = 14;

struct UpdateRequest {
  Text name;  // a base (NODELIST, nodes/FSXNET) or a full list standing for its base
  int max_age = kDefaultMaxAge;  // days
  bool quiet = false;
};

// True when the arguments (after the program's name) ask for an update.
bool AsksForUpdate(const std::vector<std::string>& arguments);

// "--update NAME" with "--quiet" and "--max-age DAYS" in any order; none for anything else.
std::optional<UpdateRequest> ParseUpdate(const std::vector<std::string>& arguments);

inline constexpr char kUpdateUsage[] = "usage: zelta [--quiet] [--max-age DAYS] --update NAME\n";

// The update as one run of `program`.
ProgramEnded RunUpdate(ProgramRun& program, const UpdateRequest& request);

}  // namespace zelta
