// The one failure type of the run: every failing file, text or system operation raises it with the
// error code that the operator finally sees in the trap's message.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace zelta {

// Codes that the run raises by name; the host's own failures are mapped by the host's errno table.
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
  kDeviceFault = 57,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadFileName = 64,
  // The nodediff is not the one for this nodelist, or the list it made is not the one it states.
  kNodeDiffDoesNotFit = 65,
  // An archived nodediff that cannot be read, or that holds no member for this day.
  kArchiveUnreadable = 66,
  kTooManyFiles = 67,
  kWriteProtected = 70,
  kDiskMediaError = 72,
  kNotSameDevice = 74,
  kAccessDenied = 75,
  kPathNotFound = 76,
  // A step opened a channel number that is already open: a fault of the program, never of the
  // files, so its code stands apart from every code a file or a setting can cause. 55 is the exit
  // status of a run that found another run working.
  kChannelAlreadyOpen = 99,
};

class RunError : public std::runtime_error {
 public:
  // `system_error` is the errno of the system call whose refusal this is, and 0 for a failure that
  // no call raised, which the run found itself.
  explicit RunError(int code, int system_error = 0)
      : std::runtime_error("run error"), code_(code), system_error_(system_error) {}
  // A failure of the file `file`, named as the step handed it to the channels.
  static RunError OnFile(int code, std::string_view file) {
    RunError error(code);
    error.NameFile(file);
    return error;
  }
  // A failure whose message tells the operator why, in one line of its own.
  static RunError WithReason(int code, std::string reason) {
    RunError error(code);
    error.reason_ = std::move(reason);
    return error;
  }

  int code() const { return code_; }
  int system_error() const { return system_error_; }
  // The file the failing operation was on; empty when it was on none.
  const std::string& file() const { return file_; }
  const std::string& reason() const { return reason_; }
  // The innermost operation that names a file names it: an outer step does not rename it.
  void NameFile(std::string_view file) {
    if (file_.empty()) file_ = file;
  }
  // What was refused, when it is not what the code's message names: an archived full list is
  // refused with a nodediff's codes.
  const std::string& subject() const { return subject_; }
  void NameSubject(std::string subject) { subject_ = std::move(subject); }

 private:
  int code_;
  int system_error_;
  std::string file_;
  std::string reason_;
  std::string subject_;
};

// Makes `operation`() and gives a failure it raises the file `file`, so that the trap can say
// which file failed.
template <typename Operation>
decltype(auto) NamingFile(std::string_view file, Operation&& operation) {
  try {
    return operation();
  } catch (RunError& error) {
    error.NameFile(file);
    throw;
  }
}

}  // namespace zelta
