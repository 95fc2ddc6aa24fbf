// The whole run, in its fixed order, over one context.
#pragma once

#include "base/run_end.h"
#include "driver/command_line.h"
#include "driver/error_trap.h"
#include "files/directory_locks.h"
#include "files/guarded_file_system.h"
#include "host/file_system.h"
#include "nodelist/run_context.h"

namespace zelta {

// The exit status of a run that found another run working on its files.
inline constexpr int kHeldByAnotherRun = 55;

// One run of zelta wired together: the host's file system behind the failure policy, the channels
// over it, the screen model shown by `view`, and the context the steps share. The program, the
// in-process tests and the fuzz targets all make their runs this way.
class ProgramRun {
 public:
  ProgramRun(FileSystem& host, ScreenView& view, Clock& clock, CommandRunner& commands,
             BreakAction on_break = nullptr)
      : fs_(host), channels_(fs_), console_(view, on_break), run_{channels_, console_, clock,
                                                                  commands,  {},       {},
                                                                  {},        {},       {},
                                                                  {},        {}} {}
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // Runs zelta as `options` ask, on the nodelist they name or to show the usage screen, and tells
  // how the process is to end. The channels are all closed and the directories free when it
  // returns; the caller finishes the screen view.
  ProgramEnded Run(const Options& options);

  RunContext& context() { return run_; }
  const Console& console() const { return console_; }
  // The disk media errors the trap has answered.
  int retry_count() const { return trap_.retry_count(); }

 private:
  GuardedFileSystem fs_;
  // Held from the banner until the last channel is closed.
  DirectoryLocks locks_{fs_};
  Channels channels_;
  Console console_;
  RunContext run_;
  ErrorTrap trap_{run_};
};

}  // namespace zelta
