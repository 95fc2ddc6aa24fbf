#include "host/signals.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <initializer_list>

namespace zelta {

namespace {

volatile sig_atomic_t pending_signal = 0;
volatile sig_atomic_t stop_requested = 0;
volatile sig_atomic_t continued = 0;

void RecordSignal(int signal_number) {
  // A termination must not be lost behind an earlier break request.
  if (pending_signal == 0 || signal_number != SIGINT) pending_signal = signal_number;
}

void RecordStop(int) { stop_requested = 1; }
void RecordContinue(int) { continued = 1; }

void Catch(int signal_number, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

bool Ignored(int signal_number) {
  struct sigaction before = {};
  return sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN;
}

}  // namespace

void InstallSignalHandlers() {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    if (!Ignored(signal_number)) Catch(signal_number, RecordSignal);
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
  return pending == SIGTERM || pending == SIGHUP || pending == SIGQUIT;
}

void SetPendingSignal(int signal_number) { pending_signal = signal_number; }
void ClearPendingSignal() { pending_signal = 0; }

void DieBySignal(int signal_number) {
  if (signal_number == SIGQUIT) {
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
  }
  signal(signal_number, SIG_DFL);
  sigset_t unblocked;
  sigemptyset(&unblocked);
  sigaddset(&unblocked, signal_number);
  sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);  // only where the signal's default action does not end a process
}

void CatchJobControl(bool caught) {
  if (Ignored(SIGTSTP)) return;
  Catch(SIGTSTP, caught ? RecordStop : SIG_DFL);
  Catch(SIGCONT, caught ? RecordContinue : SIG_DFL);
}

bool TakeStopRequest() {
  if (stop_requested == 0) return false;
  stop_requested = 0;
  return true;
}

bool TakeContinued() {
  if (continued == 0) return false;
  continued = 0;
  return true;
}

void StopUntilContinued() {
  Catch(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  Catch(SIGTSTP, RecordStop);
}

bool IsBreakSignal(int signal_number) { return signal_number == SIGINT; }

}  // namespace zelta
