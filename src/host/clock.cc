#include "host/clock.h"

#include <time.h>

#include <cstdio>

namespace zelta {

std::tm LocalTime(std::time_t seconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

std::tm SystemClock::Now() { return LocalTime(std::time(nullptr)); }

int64_t SystemClock::SteadyMilliseconds() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

void SystemClock::Sleep(int64_t milliseconds) {
  if (milliseconds <= 0) return;
  struct timespec span {};
  span.tv_sec = static_cast<time_t>(milliseconds / 1000);
  span.tv_nsec = static_cast<long>(milliseconds % 1000) * 1'000'000;
  // Not resumed after a signal: the run's handlers record it, and the caller acts on it.
  nanosleep(&span, nullptr);
}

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
