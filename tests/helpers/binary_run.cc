/*
 * Starts the built binary in a child process and gathers what it wrote and how it ended. The
 * parent reads both pipes to their end before it waits for the child, so a full pipe cannot hold
 * the child up for good. A watchdog thread can kill a run that takes too long, which also ends
 * those reads. Other code here looks into /proc to tell when a process sleeps in a given system
 * call.
 */
#include "helpers/binary_run.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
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

// A sleeping state alone would hold for a wait of some other kind, so the system call's number
// must match too. For a process that is gone, the state stays empty and the answer is false.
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
  // A thousand looks, 10 ms apart, make up the ten seconds.
  for (int i = 0; i < 1000; ++i) {
    if (BlockedIn(pid, system_call)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

BinaryResult RunZelta(const std::string& directory, const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment) {
  RunOptions options;
  options.environment = environment;
  return RunZeltaWith(options, directory, arguments);
}

namespace {

// Kills `child` once `seconds` have passed, unless Stop comes first.
class Watchdog {
 public:
  // With zero or fewer seconds no thread is started, and Stop then just returns false.
  Watchdog(pid_t child, int seconds) {
    if (seconds <= 0) return;
    thread_ = std::thread([this, child, seconds] {
      std::unique_lock<std::mutex> lock(mutex_);
      // The wait gives false only when the time is up and stop_ is still unset, so neither a
      // spurious wake-up nor an early Stop kills the child.
      if (!stopped_.wait_for(lock, std::chrono::seconds(seconds), [this] { return stop_; })) {
        fired_ = true;
        kill(child, SIGKILL);
      }
    });
  }
  ~Watchdog() { Stop(); }
  // True when the child was killed.
  bool Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    stopped_.notify_all();
    // The join comes before fired_ is read, so the answer is final. The destructor's second Stop
    // finds nothing left to join.
    if (thread_.joinable()) thread_.join();
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  bool fired_ = false;
  std::thread thread_;
};

}  // namespace

BinaryResult RunZeltaWith(const RunOptions& options, const std::string& directory,
                          const std::vector<std::string>& arguments) {
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    if (!options.output_file.empty()) {
      // The file is opened before the change of user and directory, so a relative path counts from
      // the test's own directory.
      int file = open(options.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (file < 0) _exit(125);
      dup2(file, STDOUT_FILENO);
      close(file);
    }
    dup2(err[1], STDERR_FILENO);
    int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, STDIN_FILENO);
    // Only the standard descriptors lead to the pipes: a command the run leaves running in the
    // background must not keep them open.
    close(out[0]);
    close(err[0]);
    close(out[1]);
    close(err[1]);
    for (const auto& [name, value] : options.environment) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    // Groups go first: once root is given up, the process may no longer change them.
    if (options.group >= 0 && (setgroups(0, nullptr) != 0 || setgid(options.group) != 0))
      _exit(124);
    if (options.user >= 0 && setuid(options.user) != 0) _exit(124);
    if (chdir(directory.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(ZELTA_BINARY));
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(ZELTA_BINARY, argv.data());
    // Using _exit keeps the child from flushing buffers copied from the test. Codes 124 to 127
    // tell which step of the start failed.
    _exit(127);
  }
  // While the parent held these write ends, its reads would not see the end of the output.
  close(out[1]);
  close(err[1]);
  if (options.on_start) options.on_start(child);
  Watchdog watchdog(child, options.seconds);
  BinaryResult result;
  // Standard error stays small, so reading standard output first cannot block the child.
  result.output = ReadToEnd(out[0]);
  result.errors = ReadToEnd(err[0]);
  int status = 0;
  waitpid(child, &status, 0);
  result.timed_out = watchdog.Stop();
  // A run killed by the watchdog keeps exit_status -1 and gets signal_number 9.
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal_number = WTERMSIG(status);
  return result;
}

}  // namespace zelta::testing
