// A trap for tests that call the guarded file system without a whole run.
#pragma once

#include <vector>

#include "files/guarded_file_system.h"

namespace zelta::testing {

// Resumes every failure it is shown, as the error trap does with the first media errors of a run,
// and keeps their codes.
class AlwaysResume : public Resumer {
 public:
  bool Resume(const RunError& error) override {
    codes.push_back(error.code());
    return true;
  }
  std::vector<int> codes;
};

}  // namespace zelta::testing
