// The run's single answer to failure. A disk media error is retried up to three times in the whole
// run; a missing file ends the run with advice; anything else ends it with its code.
#pragma once

#include "files/guarded_file_system.h"
#include "nodelist/run_context.h"

namespace zelta {

class ErrorTrap : public Resumer {
 public:
  explicit ErrorTrap(RunContext& run) : run_(run) {}
  // The trap lives only as long as the run: host calls made after it (a test reading back through
  // the same channels) must not come to a trap that is gone.
  ~ErrorTrap() override {
    if (fs_ != nullptr) fs_->Disarm();
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // From here on a failing host call comes to Resume first.
  void Arm(GuardedFileSystem& fs) {
    fs_ = &fs;
    fs.Arm(*this);
  }

  bool Resume(const RunError& error) override;
  // Shows the message that ends the run for `error` and closes every channel.
  void HandleError(const RunError& error);

  // The disk media errors of the run so far; never reset.
  int retry_count() const { return retry_count_; }

 private:
  RunContext& run_;
  GuardedFileSystem* fs_ = nullptr;
  int retry_count_ = 0;
};

}  // namespace zelta
