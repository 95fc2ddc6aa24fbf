/*
 * Reads the local time and writes a clock's date as month-day-year and its time on the 24-hour
 * clock.
 */
#include "host/clock.h"

#include <cstdio>

namespace zelta {

std::tm LocalTime(std::time_t seconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

std::tm SystemClock::Now() { return LocalTime(std::time(nullptr)); }

Text DateText(Clock& clock) {
  std::tm now = clock.Now();
  char text[32];
  // tm_mon counts from 0 and tm_year from 1900: 2, 9 and 124 give "03-09-2024".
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
