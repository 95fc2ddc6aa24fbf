// How signals become the run's pending request.
#include "support/signals.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace zelta::testing {
namespace {

TEST(Signals, IgnoredSignalsStayIgnoredAndATerminationIsNotLost) {
  const int handled[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction saved[3];
  for (int i = 0; i < 3; ++i) sigaction(handled[i], nullptr, &saved[i]);
  // As under nohup: the caller wants the run to outlive a hangup.
  signal(SIGHUP, SIG_IGN);
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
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

  for (int i = 0; i < 3; ++i) sigaction(handled[i], &saved[i], nullptr);
  ClearPendingSignal();
}

}  // namespace
}  // namespace zelta::testing
