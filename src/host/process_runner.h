// Starting a program and waiting for it: the only place that starts processes.
#pragma once

#include <string>
#include <vector>

namespace zelta {

// How a started program ended: by exiting with a status, or by a signal.
struct CommandEnded {
  int exit_status = 0;
  int signal_number = 0;  // the signal that ended it, or 0 when it exited
};

// Entries "NAME=value" that a command gets in its environment besides the run's own, each in
// place of a variable of that name the run has.
using Environment = std::vector<std::string>;

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Starts `program` with `arguments` (argv[1..]), the run's environment with `extra` put in and
  // the run's terminal, waits for it to end and says how it ended. A failure to start it raises
  // its code.
  virtual CommandEnded Start(const std::string& program, const std::vector<std::string>& arguments,
                             const Environment& extra) = 0;
};

// The break and quit keys belong to the child while it runs: zelta ignores SIGINT and SIGQUIT
// until it has ended, and the child starts with their default actions. A child that the break or
// quit key ended ends the run as a break of its own would.
class RealCommandRunner : public CommandRunner {
 public:
  CommandEnded Start(const std::string& program, const std::vector<std::string>& arguments,
                     const Environment& extra) override;
};

}  // namespace zelta
