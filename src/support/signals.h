// Signals reach the run only as a pending request that a handler records; the run acts on it at
// the places where it looks (the start of every screen print, and every file-system call for a
// termination). This is the one mutable global of the program.
#pragma once

namespace zelta {

void InstallSignalHandlers();
// The signal that asked the run to end (SIGINT, SIGTERM or SIGHUP), or 0.
int PendingSignal();
// For tests and for the command runner, which hands the break key to the child.
void SetPendingSignal(int signal_number);
void ClearPendingSignal();

}  // namespace zelta
