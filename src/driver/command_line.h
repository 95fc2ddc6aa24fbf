// The command line of zelta: every option is read here, and the rest of the program is handed
// what the line asks for.
#pragma once

#include <string>
#include <vector>

#include "base/text.h"

namespace zelta {

inline constexpr int kMaxCommandTail = 127;

// What a command line asks zelta to do.
enum class Mode {
  kSmallList,    // the run on the nodelist the command tail names
  kHelp,         // "--help" or "-h": the usage screen, as asked for
  kNoNodelist,   // nothing named: the usage screen, as a mistake
  kVersion,      // "--version"
  kCheck,        // "--check": a report on each file named, nothing written
  kCheckUsage,   // "--check" with no file: its usage line
  kUpdate,       // "--update NAME": the weekly job on the newest list of that name
  kUpdateUsage,  // "--update" with no name or a mistaken option: its usage line
};

inline constexpr int kDefaultMaxAge = 14;
// Long enough for the runs of several networks started by one cron minute to take their turns.
inline constexpr int kDefaultWait = 900;

struct Options {
  Mode mode = Mode::kSmallList;
  // "--quiet": the run shows no screen, and a check writes no report, unless it ends otherwise than
  // with status 0.
  bool quiet = false;
  // kSmallList: the whole command tail.
  Text nodelist_name;
  // kCheck: the files in the order given.
  std::vector<std::string> check_files;
  // kUpdate: a list's base name, or a full list standing for its base; and the age in days a list
  // may reach before the run says it is stale.
  Text update_name;
  int max_age = kDefaultMaxAge;
  // kUpdate: how many seconds the run waits for another run to give its directories up; 0, none.
  int wait_seconds = kDefaultWait;
  // "--dry-run", with "--update" only: the update decides and tells, and changes nothing.
  bool dry_run = false;
  // "--report": the changes in the selection, told once the run has written a new small list.
  bool report = false;
};

// The usage line of "--check" without a file.
inline constexpr char kCheckUsage[] =
    "usage: zelta [--quiet] --check NODELIST [NODEDIFF] | ZELTA.CFG | ZELTA.CTL [NODELIST] ...\n";

// The usage line of "--update" without a name, or with an option it does not know.
inline constexpr char kUpdateUsage[] =
    "usage: zelta [--quiet] [--report] [--dry-run] [--max-age DAYS] [--wait SECONDS] --update "
    "NAME\n";

// The arguments joined with single blanks, leading blanks removed, at most 127 characters.
Text CommandTail(int argc, const char* const* argv);

// What the command tail of a run asks for: the version, the usage screen or a nodelist.
Options ParseCommandTail(const Text& tail);

// "--update" anywhere makes the line an update's: "--update NAME" with "--quiet", "--max-age
// DAYS" and "--wait SECONDS" in any order. Without it, the classic line is read as it always was.
// "--quiet" counts only as the first argument, and "--report" only as the first or right after
// "--quiet": everything after them is read as in a run without them. "--check" counts only as the
// first argument, or the second after "--quiet", and takes every argument after it as a file.
Options ParseCommandLine(int argc, const char* const* argv);

}  // namespace zelta
