// The run's single answer to failure. A disk media error is retried up to three times in the whole
// run; a missing file ends the run with advice; anything else ends it with its code.
#pragma once

#include "support/run_context.h"
#include "support/system_calls.h"

namespace zelta {

class ErrorTrap : public Resumer {
 public:
  explicit ErrorTrap(RunContext& run) : run_(run) {}
  // The trap lives only as long as the run: host calls made after it (a test reading back through
  // the same channels) must not come to a trap that is gone.
  ~ErrorTrap() override {
    if (calls_ != nullptr) calls_->Disarm();
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // From here on a failing host call comes to Resume first.
  void Arm(SystemCalls& calls) {
    calls_ = &calls;
    calls.Arm(*this);
  }

  bool Resume(const RunError& error) override;
  // Shows the message that ends the run for `error` and closes every channel.
  void HandleError(const RunError& error);

 private:
  RunContext& run_;
  SystemCalls* calls_ = nullptr;
};

}  // namespace zelta
