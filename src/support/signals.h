// Signals reach the run only as a pending request that a handler records; the run acts on it at
// the places where it looks (the start of every screen print, and every file-system call for a
// termination). This is the one mutable global of the program.
#pragma once

namespace zelta {

// Catches SIGINT, SIGTERM and SIGHUP, except those the caller had ignored, and ignores SIGPIPE and
// SIGXFSZ: a run started under nohup, or in the background of a script, keeps running through a
// hangup or an interrupt.
void InstallSignalHandlers();
// The signal that asked the run to end (SIGINT, SIGTERM or SIGHUP), or 0.
int PendingSignal();
// True when the pending signal is SIGTERM or SIGHUP, which host calls act on as well.
bool TerminationPending();
// For tests, which ask for a break or a termination without sending a signal.
void SetPendingSignal(int signal_number);
void ClearPendingSignal();

}  // namespace zelta
