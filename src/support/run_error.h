// The one failure type of the run: every failing file, text or system operation raises it with the
// error code that the operator finally sees in the trap's message.
#pragma once

#include <stdexcept>

namespace zelta {

// Codes that the run raises by name; the host's own failures are mapped by ErrorCodeForErrno.
enum ErrorCode : int {
  // A host call that a signal interrupted; it never reaches the trap, the guarded file system
  // makes the call again or ends the run by the signal.
  kInterrupted = 0,
  kInvalidArgument = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kOutOfTextSpace = 14,
  kTextTooLong = 15,
  kOtherFailure = 51,
  kFileNotFound = 53,
  kBadChannelMode = 54,
  kChannelAlreadyOpen = 55,
  kDeviceFault = 57,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kWriteProtected = 70,
  kDiskMediaError = 72,
  kNotSameDevice = 74,
  kAccessDenied = 75,
  kPathNotFound = 76,
};

class RunError : public std::runtime_error {
 public:
  explicit RunError(int code) : std::runtime_error("run error"), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// The host-error table: one place where errno values become the run's codes. ENOENT is 53 here; the
// file-system layer turns it into 76 itself when the directory part is what is missing.
int ErrorCodeForErrno(int error_number);

}  // namespace zelta
