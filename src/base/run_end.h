// Ending the run is not a failure: ProgramEnd unwinds to the driver with how the process is to end.
#pragma once

namespace zelta {

struct ProgramEnded {
  int exit_status = 0;
  int signal_number = 0;  // a signal the process dies by once the screen is restored, or 0
};

[[noreturn]] inline void ProgramEnd(int exit_status) { throw ProgramEnded{exit_status, 0}; }
[[noreturn]] inline void EndBySignal(int signal_number) { throw ProgramEnded{0, signal_number}; }

}  // namespace zelta
