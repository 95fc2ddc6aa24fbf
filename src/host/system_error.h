// The operating system's failures as the run's error codes.
#pragma once

#include <string>

#include "base/run_error.h"

namespace zelta {

// The host-error table: one place where errno values become the run's codes. ENOENT is 53
// (kFileNotFound) here; the file-system layer turns it into 76 (kPathNotFound) itself when the
// directory part is what is missing.
int ErrorCodeForErrno(int error_number);

// The failure of a call that the system refused with `error_number`: its code from the table, and
// the errno itself, so that the trap can say what the system said.
RunError SystemError(int error_number);

// A write that the disk took only in part: the disk is full, as the system says when it takes
// nothing.
RunError PartWriteError();

// What the system says of `error_number`, as it says it in the C locale ("No space left on
// device"), whatever the operator's locale.
std::string SystemErrorText(int error_number);

}  // namespace zelta
