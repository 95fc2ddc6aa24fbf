#include "support/signals.h"

#include <signal.h>

#include <initializer_list>

namespace zelta {

namespace {

volatile sig_atomic_t pending_signal = 0;

void RecordSignal(int signal_number) {
  // A termination must not be lost behind an earlier break request.
  if (pending_signal == 0 || signal_number != SIGINT) pending_signal = signal_number;
}

}  // namespace

void InstallSignalHandlers() {
  struct sigaction action = {};
  action.sa_handler = RecordSignal;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction before = {};
    if (sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal_number, &action, nullptr);
  }
  // A reader of standard output that goes away must not kill a run that may be rewriting the
  // nodelist; the screen text is then lost, nothing else.
  signal(SIGPIPE, SIG_IGN);
  // Past a file-size limit (ulimit -f) the write fails with EFBIG instead, and the run ends
  // through the trap as for a full disk, with its files whole.
  signal(SIGXFSZ, SIG_IGN);
}

int PendingSignal() { return pending_signal; }

bool TerminationPending() {
  int pending = pending_signal;
  return pending == SIGTERM || pending == SIGHUP;
}

void SetPendingSignal(int signal_number) { pending_signal = signal_number; }
void ClearPendingSignal() { pending_signal = 0; }

}  // namespace zelta
