// Signals reach the run only as requests that handlers record; the run acts on them at the places
// where it looks (the start of every screen print, and every file-system call for a termination;
// the terminal view for a stop and a continue). These flags are the only mutable globals of the
// program.
#pragma once

namespace zelta {

// Catches SIGINT, SIGTERM, SIGHUP and SIGQUIT, except those the caller had ignored, and ignores
// SIGPIPE and SIGXFSZ: a run started under nohup, or in the background of a script, keeps running
// through a hangup or an interrupt.
void InstallSignalHandlers();
// The signal that asked the run to end (SIGINT, SIGTERM, SIGHUP or SIGQUIT), or 0.
int PendingSignal();
// True for the break key's signal (SIGINT), as against a termination.
bool IsBreakSignal(int signal_number);
// True when the pending signal is a termination (SIGTERM, SIGHUP or SIGQUIT), which host calls act
// on as well.
bool TerminationPending();
// For tests, which ask for a break or a termination without sending a signal.
void SetPendingSignal(int signal_number);
void ClearPendingSignal();

// Ends the process by `signal_number` with its default action; SIGQUIT leaves no core file, since
// the run has already ended in order and a core of it would only litter the nodelist's directory.
[[noreturn]] void DieBySignal(int signal_number);

// Job control while zelta draws on a terminal: with `caught`, the stop key (SIGTSTP) and SIGCONT
// are recorded for the terminal view, which restores the terminal before it stops and redraws after
// it; without, the stop key stops zelta at once, as while a command has the terminal. A stop key
// that the caller had ignored stays ignored.
void CatchJobControl(bool caught);
// True once, for each stop key pressed since the last call.
bool TakeStopRequest();
// True once, for each SIGCONT since the last call: the terminal may show anything now.
bool TakeContinued();
// Stops the process as the stop key would and returns once it has been continued.
void StopUntilContinued();

}  // namespace zelta
