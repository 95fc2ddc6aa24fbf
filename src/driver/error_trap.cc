#include "driver/error_trap.h"

#include "host/system_error.h"

namespace zelta {

namespace {

constexpr int kMaxRetries = 3;

void ShowMissingFileAdvice(Console& console) {
  console.EndLine();
  console.PrintText("A required file was not found in current directory. Ensure");
  console.EndLine();
  console.EndLine();
  console.PrintText("this program and the nodelist are in the same directory.");
  console.EndLine();
}

void ShowUntrapped(Console& console, int code) {
  console.EndLine();
  console.PrintText("An untrapped error has been encountered. Please report the");
  console.EndLine();
  console.PrintText("circumstances so that it may be fixed. Err#=");
  console.PrintNumber(code);
  console.EndLine();
}

// A refusal that leaves every file as it was: what was refused, then why, on a line of its own.
void ShowRefusal(Console& console, std::string_view headline, std::string_view reason) {
  console.EndLine();
  console.PrintText(headline);
  console.EndLine();
  console.EndLine();
  console.PrintText(reason);
  console.EndLine();
}

// What the system said when it refused the call: a code alone reads as a fault of the program, not
// as a full disk or a missing permission.
void ShowSystemReason(Console& console, int system_error) {
  console.PrintText("Reason: ");
  console.PrintText(SystemErrorText(system_error));
  console.EndLine();
}

// Text and number failures come from no file, and a refusal's reason names its files itself.
bool ShowsItsFile(const RunError& error) {
  bool from_no_file = error.code() == kInvalidArgument || error.code() == kOverflow;
  return !error.file().empty() && !from_no_file && error.reason().empty();
}

}  // namespace

bool ErrorTrap::Resume(const RunError& error) {
  if (error.code() != kDiskMediaError) return false;
  Console& console = run_.console;
  ++retry_count_;
  console.PrintText("A hard controller error was detected. ZELTA will make 3 retries.");
  console.EndLine();
  console.PrintText("Retry # ");
  console.PrintNumber(retry_count_);
  console.EndLine();
  // A failing device can take long to answer the call made again.
  console.ShowNow();
  return retry_count_ <= kMaxRetries;
}

void ErrorTrap::HandleError(const RunError& error) {
  Console& console = run_.console;
  // The messages of the other codes say what went wrong themselves.
  bool general = false;
  switch (error.code()) {
    case kFileNotFound:
      ShowMissingFileAdvice(console);
      break;
    case kNodeDiffDoesNotFit:
      ShowRefusal(console,
                  error.subject().empty()
                      ? "The nodediff does not fit the nodelist; nothing was changed."
                      : "The " + error.subject() + " is refused; nothing was changed.",
                  error.reason());
      break;
    case kArchiveUnreadable:
      ShowRefusal(console,
                  "The " + (error.subject().empty() ? "nodediff's archive" : error.subject()) +
                      " cannot be read; nothing was changed.",
                  error.reason());
      break;
    default:
      ShowUntrapped(console, error.code());
      general = true;
      break;
  }
  if (ShowsItsFile(error)) {
    console.PrintText("File: ");
    console.PrintText(error.file());
    console.EndLine();
  }
  if (general && error.system_error() != 0) ShowSystemReason(console, error.system_error());
  run_.channels.CloseAll();
}

}  // namespace zelta
