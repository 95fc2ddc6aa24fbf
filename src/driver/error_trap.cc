#include "driver/error_trap.h"

namespace zelta {

namespace {

constexpr int kMaxRetries = 3;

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
  if (error.code() == kFileNotFound) {
    console.EndLine();
    console.PrintText("A required file was not found in current directory. Ensure");
    console.EndLine();
    console.EndLine();
    console.PrintText("this program and the nodelist are in the same directory.");
    console.EndLine();
  } else {
    console.EndLine();
    console.PrintText("An untrapped error has been encountered. Please report the");
    console.EndLine();
    console.PrintText("circumstances so that it may be fixed. Err#=");
    console.PrintNumber(error.code());
    console.EndLine();
  }
  run_.channels.CloseAll();
}

}  // namespace zelta
