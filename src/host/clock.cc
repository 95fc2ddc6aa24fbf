#include "host/clock.h"

#include <cstdio>

namespace zelta {

std::tm SystemClock::Now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

Text DateText(Clock& clock) {
  std::tm now = clock.Now();
  char text[32];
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
