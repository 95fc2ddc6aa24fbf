// Runs the built zelta binary as an operator would: in a given directory, with standard output
// captured (not a terminal, so the run writes its screen as text at the end).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zelta::testing {

struct BinaryResult {
  int exit_status = -1;    // when the process exited
  int signal_number = 0;   // when a signal ended it
  std::string output;      // standard output
  std::string errors;      // standard error
  bool timed_out = false;  // killed at the end of its time
};

// How a run is started beyond its arguments.
struct RunOptions {
  // Added to (or, with an empty value, removed from) the test's own environment.
  std::map<std::string, std::string> environment;
  // A file standard output goes to instead of the captured pipe (/dev/full, say).
  std::string output_file;
  // The run is killed after this many seconds, so a run that would wait for ever fails its test
  // rather than holding the suite; 0: never.
  int seconds = 0;
  // Told the run's process id as soon as it is started, for a test that signals it.
  std::function<void(int pid)> on_start;
  // The user and group the run is made as, by a test run as root; -1: the test's own.
  int user = -1;
  int group = -1;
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
BinaryResult RunZeltaWith(const RunOptions& options, const std::string& directory,
                          const std::vector<std::string>& arguments);

}  // namespace zelta::testing
