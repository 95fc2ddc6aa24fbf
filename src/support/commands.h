// Starting the command interpreter for the after-steps. Only this module starts processes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/console.h"
#include "support/guarded_file_system.h"

namespace zelta {

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Starts `program` with `arguments` (argv[1..]), the run's environment and terminal, and waits
  // for it to end; its exit status is not examined. A failure to start it raises its code.
  virtual void Start(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

// The break and quit keys belong to the child while it runs: zelta ignores SIGINT and SIGQUIT
// until it has ended, and the child starts with their default actions. A child that the break or quit key ended ends
// the run as a break of its own would.
class RealCommandRunner : public CommandRunner {
 public:
  void Start(const std::string& program, const std::vector<std::string>& arguments) override;
};

// Runs `command` through the command interpreter and waits for it. The interpreter is the value of
// COMSPEC (that exact name) less its leading blanks, or /bin/sh when COMSPEC is not set; it gets
// "-c" and the command, or no argument at all for an empty command. The cursor is shown at the
// program's cursor position meanwhile; the screen model's cursor stays where it was, so later
// output starts there again. A failure to start the interpreter raises its code (53 when it does
// not exist, 76 when its directory does not); what the command itself does is not examined.
void RunCommand(GuardedFileSystem& fs, CommandRunner& runner, Console& console,
                std::string_view command);

}  // namespace zelta
