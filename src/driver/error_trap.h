// The run's single answer to failure. A disk media error is retried up to three times in the whole
// run; a missing file ends the run with advice; anything else ends it with its code.
#pragma once

#include "support/run_context.h"
#include "support/system_calls.h"

namespace zelta {

class ErrorTrap : public Resumer {
 public:
  explicit ErrorTrap(RunContext& run) : run_(run) {}

  // From here on a failing host call comes to Resume first.
  void Arm(SystemCalls& calls) { calls.Arm(*this); }

  bool Resume(const RunError& error) override;
  // Shows the message that ends the run for `error` and closes every channel.
  void HandleError(const RunError& error);

 private:
  RunContext& run_;
};

}  // namespace zelta
