// How signals become the run's pending request.
#include "host/signals.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace zelta::testing {
namespace {

TEST(Signals, IgnoredSignalsStayIgnoredAndATerminationIsNotLost) {
  const int handled[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  struct sigaction saved[4];
  for (int i = 0; i < 4; ++i) sigaction(handled[i], nullptr, &saved[i]);
  // As under nohup: the caller wants the run to outlive a hangup.
  signal(SIGHUP, SIG_IGN);
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGQUIT, SIG_DFL);
  ClearPendingSignal();
  InstallSignalHandlers();

  raise(SIGHUP);
  EXPECT_EQ(PendingSignal(), 0);
  raise(SIGINT);
  EXPECT_EQ(PendingSignal(), SIGINT);
  EXPECT_FALSE(TerminationPending());
  raise(SIGTERM);
  EXPECT_EQ(PendingSignal(), SIGTERM);
  EXPECT_TRUE(TerminationPending());
  raise(SIGINT);  // a later break does not hide the termination
  EXPECT_EQ(PendingSignal(), SIGTERM);
  // Ctrl+\ ends the run as a termination does.
  raise(SIGQUIT);
  EXPECT_EQ(PendingSignal(), SIGQUIT);
  EXPECT_TRUE(TerminationPending());

  for (int i = 0; i < 4; ++i) sigaction(handled[i], &saved[i], nullptr);
  ClearPendingSignal();
}

bool HasDefaultAction(int signal_number) {
  struct sigaction now = {};
  sigaction(signal_number, nullptr, &now);
  return now.sa_handler == SIG_DFL;
}

// While zelta draws on a terminal, the stop key and a continue are only recorded, each taken once;
// otherwise both have their default actions, and a stop key the caller ignored stays ignored.
TEST(Signals, JobControlIsRecordedOnlyWhileCaught) {
  ASSERT_TRUE(HasDefaultAction(SIGTSTP));
  CatchJobControl(true);
  EXPECT_FALSE(TakeStopRequest());
  raise(SIGTSTP);  // would stop the test were it not caught
  EXPECT_TRUE(TakeStopRequest());
  EXPECT_FALSE(TakeStopRequest());
  EXPECT_FALSE(TakeContinued());
  raise(SIGCONT);
  EXPECT_TRUE(TakeContinued());
  EXPECT_FALSE(TakeContinued());
  CatchJobControl(false);
  EXPECT_TRUE(HasDefaultAction(SIGTSTP));
  EXPECT_TRUE(HasDefaultAction(SIGCONT));

  signal(SIGTSTP, SIG_IGN);
  CatchJobControl(true);
  raise(SIGTSTP);
  EXPECT_FALSE(TakeStopRequest());
  CatchJobControl(false);
  struct sigaction now = {};
  sigaction(SIGTSTP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  signal(SIGTSTP, SIG_DFL);
}

}  // namespace
}  // namespace zelta::testing
