#include "helpers/binary_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace zelta::testing {

std::string ReadToEnd(int fd) {
  std::string bytes;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<size_t>(got));
  close(fd);
  return bytes;
}

namespace {

bool BlockedIn(int pid, long system_call) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string skip, state;
  stat >> skip >> skip >> state;
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  syscall >> number;
  return state == "S" && number == system_call;
}

}  // namespace

bool WaitUntilBlocked(int pid, long system_call) {
  for (int i = 0; i < 1000; ++i) {
    if (BlockedIn(pid, system_call)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

BinaryResult RunZelta(const std::string& directory, const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment) {
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, STDIN_FILENO);
    // Only the standard descriptors lead to the pipes: a command the run leaves running in the
    // background must not keep them open.
    close(out[0]);
    close(err[0]);
    close(out[1]);
    close(err[1]);
    for (const auto& [name, value] : environment) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    if (chdir(directory.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(ZELTA_BINARY));
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(ZELTA_BINARY, argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  BinaryResult result;
  // Standard error stays small, so reading standard output first cannot block the child.
  result.output = ReadToEnd(out[0]);
  result.errors = ReadToEnd(err[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal_number = WTERMSIG(status);
  return result;
}

}  // namespace zelta::testing
