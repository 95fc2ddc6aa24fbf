// Runs the built zelta binary as an operator would: in a given directory, with standard output
// captured (not a terminal, so the run writes its screen as text at the end).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zelta::testing {

struct BinaryResult {
  int exit_status = -1;   // when the process exited
  int signal_number = 0;  // when a signal ended it
  std::string output;     // standard output
  std::string errors;     // standard error
};

// Everything a pipe or descriptor gives until its end; the descriptor is closed afterwards.
std::string ReadToEnd(int fd);

// True once `pid` sleeps in `system_call` (for example SYS_openat on a FIFO), within ten seconds.
// Needs /proc/PID/syscall.
bool WaitUntilBlocked(int pid, long system_call);

// `arguments` follow the program name; `environment` entries are added to (or, with an empty
// value, removed from) the test's own environment.
BinaryResult RunZelta(const std::string& directory, const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment = {});

}  // namespace zelta::testing
