/*
 * Builds the command tail from the arguments and formats the local date and time from a clock
 * passed in.
 */
#include "support/run_services.h"

#include <cstdio>

namespace zelta {

Text CommandTail(int argc, const char* const* argv) {
  Text tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  size_t first = tail.find_first_not_of(' ');
  // Blanks go before the cut, so they do not use up the 127 characters; a tail of blanks alone
  // becomes empty.
  tail.erase(0, first == Text::npos ? tail.size() : first);
  return tail.substr(0, kMaxCommandTail);
}

std::tm SystemClock::Now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

Text DateText(Clock& clock) {
  std::tm now = clock.Now();
  char text[32];
  // tm_mon counts from 0 and tm_year from 1900, so January 2000 arrives as 0 and 100.
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", now.tm_mon + 1, now.tm_mday,
                now.tm_year + 1900);
  return text;
}

Text TimeText(Clock& clock) {
  std::tm now = clock.Now();
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
  return text;
}

}  // namespace zelta
