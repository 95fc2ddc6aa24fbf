// The failure policy: what is made again, what ends the run, and a termination that arrives while
// a call waits.
#include "files/guarded_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "helpers/always_resume.h"
#include "helpers/fault_file_system.h"
#include "helpers/scratch.h"
#include "host/signals.h"

namespace zelta::testing {
namespace {

// A media error is shown to the trap, which has the call made again, except where making it again
// could hide lost data: a sync, or the close of a file the run wrote.
TEST(GuardedFileSystem, OnlyCallsThatLoseNothingAreMadeAgain) {
  struct Case {
    const char* operation;
    bool write_first;
    bool made_again;
  };
  const Case cases[] = {
      {"read", false, true},  {"write", false, true}, {"close", false, true},
      {"close", true, false}, {"sync", true, false},  {"sync-directory", false, false},
      {"length", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + (c.write_first ? " after a write" : ""));
    ScratchDirectory dir;
    WriteFile("IN.TXT", "text");
    FaultFileSystem faulty;
    GuardedFileSystem fs(faulty);
    AlwaysResume trap;
    fs.Arm(trap);
    faulty.FailOperation(c.operation, 0, EIO);
    int handle =
        fs.Open("IN.TXT", c.write_first || std::string(c.operation) == "write" ? OpenFor::kAppending
                                                                               : OpenFor::kReading);
    bool failed = false;
    try {
      if (c.write_first) fs.Write(handle, "more", 4);
      char buffer[8];
      std::string operation = c.operation;
      if (operation == "read") fs.Read(handle, 0, buffer, sizeof buffer);
      if (operation == "write") fs.Write(handle, "more", 4);
      if (operation == "length") fs.Length(handle);
      if (operation == "sync") fs.Sync(handle);
      if (operation == "sync-directory") fs.SyncDirectory(".");
      fs.Close(handle);
    } catch (const RunError& error) {
      failed = true;
      EXPECT_EQ(error.code(), kDiskMediaError);
    }
    EXPECT_EQ(failed, !c.made_again);
    EXPECT_EQ(trap.codes.size(), c.made_again ? 1u : 0u);
    if (faulty.open_handles() != 0) fs.CloseQuietly(handle);
  }
}

// A file that takes nothing more (a FIFO nobody reads) holds the run in a write; a termination
// still ends it there, by that signal.
TEST(GuardedFileSystem, ATerminationEndsACallThatWaits) {
  ScratchDirectory dir;
  ASSERT_EQ(mkfifo("FULL", 0644), 0);
  InstallSignalHandlers();
  RealFileSystem real;
  GuardedFileSystem fs(real);
  // Opened for reading and writing, the FIFO does not wait for a reader; it fills up and waits.
  int handle = open("FULL", O_RDWR);
  ASSERT_GE(handle, 0);
  pthread_t writer = pthread_self();
  std::thread terminator([writer] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pthread_kill(writer, SIGTERM);
  });
  const std::string line(60, 'x');
  int signal_number = 0;
  try {
    for (;;) fs.Write(handle, line.data(), line.size());
  } catch (const ProgramEnded& ended) {
    signal_number = ended.signal_number;
  }
  terminator.join();
  close(handle);
  ClearPendingSignal();
  signal(SIGTERM, SIG_DFL);
  EXPECT_EQ(signal_number, SIGTERM);
}

}  // namespace
}  // namespace zelta::testing
