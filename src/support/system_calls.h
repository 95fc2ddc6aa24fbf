// The wrapper every host call of the run goes through. It acts on a pending termination, makes the
// call, and hands a failure to the armed error trap, which may have the call made again (a disk
// media error) or let the failure go on to end the run.
#pragma once

#include <signal.h>

#include "support/file_system.h"
#include "support/run_end.h"
#include "support/run_error.h"
#include "support/signals.h"

namespace zelta {

class Resumer {
 public:
  virtual ~Resumer() = default;
  // True when the failed call is to be attempted again.
  virtual bool Resume(const RunError& error) = 0;
};

class SystemCalls {
 public:
  explicit SystemCalls(FileSystem& fs) : fs_(fs) {}

  void Arm(Resumer& resumer) { resumer_ = &resumer; }
  void Disarm() { resumer_ = nullptr; }
  FileSystem& fs() { return fs_; }

  // Makes `call`(fs) until it succeeds or the trap lets its failure through.
  template <typename Call>
  auto Make(Call call) {
    for (;;) {
      ActOnTermination();
      try {
        return call(fs_);
      } catch (const RunError& error) {
        ActOnTermination();
        if (resumer_ == nullptr || !resumer_->Resume(error)) throw;
      }
    }
  }

  // For a call that must not be made twice (a close): a resumed failure counts as done.
  template <typename Call>
  void MakeOnce(Call call) {
    ActOnTermination();
    try {
      call(fs_);
    } catch (const RunError& error) {
      ActOnTermination();
      if (resumer_ == nullptr || !resumer_->Resume(error)) throw;
    }
  }

 private:
  // A call that a termination interrupted ends the run by the signal, not as a failure.
  static void ActOnTermination() {
    if (TerminationPending()) EndBySignal(PendingSignal());
  }

  FileSystem& fs_;
  Resumer* resumer_ = nullptr;
};

}  // namespace zelta
