// Runs that share one spool: an update started while another run works on the directory waits its
// turn and then does its work; an update whose wait runs out, or that is stopped while it waits,
// and a classic run end at once and touch nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "helpers/binary_run.h"
#include "helpers/scratch.h"
#include "helpers/tiny_list.h"

namespace zelta::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

const std::string kBanner = "\nZELTA, V1.00\n\n";
const std::string kWaiting = "Another ZELTA run is working on these files. Waiting up to ";

// A spool whose first run, an update, is held in its SHELL line until the test lets it go: it
// holds the directory's lock all that time.
class HeldSpool {
 public:
  HeldSpool() {
    started_ = marks_.path() + "/started";
    spool_ = std::make_unique<ScratchDirectory>();
    WriteFile("NODELIST.359", TinyList("December 25, 2026", 359));
    WriteFile("ZELTA.CTL", "");
    WriteFile("ZELTA.CFG", "SHELL touch " + started_ + "; while [ ! -e " + started_ +
                               ".go ]; do sleep 0.01; done\r\n");
    first_ = std::thread([this] { first_result_ = Update({}); });
    for (int i = 0; i < 1000 && !FileExists(started_); ++i) {
      std::this_thread::sleep_for(milliseconds(5));
    }
  }
  ~HeldSpool() { Release(); }

  bool held() const { return FileExists(started_); }
  const std::string& path() const { return spool_->path(); }

  // An update of the spool's list, killed if it has not ended within a minute.
  BinaryResult Update(std::vector<std::string> options, std::function<void(int)> on_start = {}) {
    RunOptions run;
    run.seconds = 60;
    run.on_start = std::move(on_start);
    options.insert(options.end(), {"--update", "NODELIST"});
    return RunZeltaWith(run, spool_->path(), options);
  }

  // The first run goes on to its end.
  BinaryResult Release() {
    if (first_.joinable()) {
      WriteFile(started_ + ".go", "");
      first_.join();
    }
    return first_result_;
  }

 private:
  ScratchDirectory marks_;
  std::string started_;
  std::unique_ptr<ScratchDirectory> spool_;
  std::thread first_;
  BinaryResult first_result_;
};

double SecondsSince(steady_clock::time_point start) {
  return std::chrono::duration<double>(steady_clock::now() - start).count();
}

TEST(LockWaitEndToEnd, AnUpdateStartedWhileAnotherRunsWaitsAndThenCompletes) {
  HeldSpool spool;
  ASSERT_TRUE(spool.held());
  std::atomic<bool> second_done = false;
  BinaryResult second;
  std::thread second_run([&] {
    second = spool.Update({});
    second_done = true;
  });
  std::this_thread::sleep_for(milliseconds(700));
  EXPECT_FALSE(second_done) << "the second run did not wait";
  BinaryResult first = spool.Release();
  second_run.join();
  EXPECT_EQ(first.exit_status, 0) << first.output;
  // It took its turn once the first was over: the first had made the small list from this list.
  EXPECT_EQ(second.exit_status, 0) << second.output;
  EXPECT_EQ(second.output,
            kBanner + kWaiting + "900 seconds.\nChecking .CFG\nNODELIST.359 is up to date.\n");
  EXPECT_TRUE(FileExists("NODELIST.ZLT"));
}

TEST(LockWaitEndToEnd, ARunThatMustNotWaitLongerEndsWith55AndTouchesNothing) {
  HeldSpool spool;
  ASSERT_TRUE(spool.held());
  const std::map<std::string, std::string> before = DirectoryContents(spool.path());
  const std::string ran_out = "The other run was still working after 1 second. Try again later.\n";
  const std::string at_once = "Another ZELTA run is working on these files. Try again later.\n";

  steady_clock::time_point start = steady_clock::now();
  BinaryResult result = spool.Update({"--wait", "1"});
  double took = SecondsSince(start);
  EXPECT_EQ(result.exit_status, 55);
  EXPECT_EQ(result.output, kBanner + kWaiting + "1 second.\n" + ran_out);
  EXPECT_GE(took, 0.95);
  EXPECT_LT(took, 3.0);

  start = steady_clock::now();
  result = spool.Update({"--wait", "0"});
  EXPECT_EQ(result.exit_status, 55);
  EXPECT_EQ(result.output, kBanner + at_once);
  EXPECT_LT(SecondsSince(start), 0.9);

  // The classic run never waits: its operator is there to try again.
  start = steady_clock::now();
  result = RunZelta(spool.path(), {"NODELIST.359"});
  EXPECT_EQ(result.exit_status, 55);
  EXPECT_EQ(result.output, kBanner + at_once);
  EXPECT_LT(SecondsSince(start), 0.9);

  // A termination or a break ends a waiting run by its signal, soon after it comes.
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    std::thread signaller;
    start = steady_clock::now();
    result = spool.Update({}, [&](int pid) {
      signaller = std::thread([pid, signal_number] {
        // Sent once the run sleeps in its wait, where it is known to have its handlers.
        if (!std::ifstream("/proc/self/syscall") || !WaitUntilBlocked(pid, SYS_clock_nanosleep)) {
          std::this_thread::sleep_for(milliseconds(500));
        }
        kill(pid, signal_number);
      });
    });
    signaller.join();
    EXPECT_EQ(result.signal_number, signal_number) << result.output;
    EXPECT_LT(SecondsSince(start), 3.0);
    EXPECT_EQ(result.output, kBanner + kWaiting + "900 seconds.\n");
  }
  EXPECT_EQ(DirectoryContents(spool.path()), before);
  EXPECT_EQ(spool.Release().exit_status, 0);
}

}  // namespace
}  // namespace zelta::testing
