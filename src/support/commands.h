// Starting the command interpreter for the after-steps. Only this module starts processes.
#pragma once

#include <string>
#include <vector>

#include "support/run_context.h"

namespace zelta {

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Starts `program` with `arguments` (argv[1..]), the run's environment and terminal, and waits
  // for it to end; its exit status is not examined. A failure to start it raises its code.
  virtual void Start(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

class RealCommandRunner : public CommandRunner {
 public:
  void Start(const std::string& program, const std::vector<std::string>& arguments) override;
};

}  // namespace zelta
