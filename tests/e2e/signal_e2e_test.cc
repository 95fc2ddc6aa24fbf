// Signals that reach the binary in the middle of a run. The nodelist is a FIFO, so the run stops
// in its open until the test has sent the signal: nothing here depends on timing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "helpers/binary_run.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

struct Started {
  pid_t pid = -1;
  int output = -1;
};

Started StartZelta(const std::string& directory, const std::string& nodelist) {
  int out[2];
  if (pipe(out) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, STDIN_FILENO);
    if (chdir(directory.c_str()) != 0) _exit(126);
    execl(ZELTA_BINARY, ZELTA_BINARY, nodelist.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  return {child, out[0]};
}

TEST(SignalEndToEnd, RunEndsByTheSignalWithTheScreenAsFarAsItGot) {
  if (!std::ifstream("/proc/self/syscall")) GTEST_SKIP() << "no /proc/PID/syscall here";
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
    SCOPED_TRACE(signal_number);
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", "");
    ASSERT_EQ(mkfifo("NODELIST.123", 0644), 0);
    Started run = StartZelta(dir.path(), "NODELIST.123");
    ASSERT_GT(run.pid, 0);
    bool blocked = WaitUntilBlocked(run.pid, SYS_openat);
    if (blocked) kill(run.pid, signal_number);
    if (signal_number == SIGINT) {
      // A break does not stop a file operation: the open goes on and meets its writer.
      int writer = -1;
      for (int i = 0; i < 1000 && writer < 0; ++i) {
        writer = open("NODELIST.123", O_WRONLY | O_NONBLOCK);
        if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (writer >= 0) {
        (void)!write(writer, ";A first\r\n", 10);
        close(writer);
      }
    }
    std::string output = ReadToEnd(run.output);
    int status = 0;
    waitpid(run.pid, &status, 0);
    ASSERT_TRUE(blocked) << "zelta never waited in the open of the nodelist";
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status) << "\n" << output;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    // The screen as far as the run got, and no message of an end it did not reach.
    EXPECT_TRUE(output.starts_with("\nZELTA, V1.00\n")) << output;
    EXPECT_EQ(output.find("Err#"), std::string::npos) << output;
    EXPECT_EQ(output.find("Processing Complete"), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace zelta::testing
