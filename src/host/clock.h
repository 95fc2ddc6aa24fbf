// The system clock, and the date and time texts of the small list's header taken from it.
#pragma once

#include <ctime>

#include "base/text.h"

namespace zelta {

class Clock {
 public:
  virtual ~Clock() = default;
  // Local time; TZ is honoured.
  virtual std::tm Now() = 0;
};

class SystemClock : public Clock {
 public:
  std::tm Now() override;
};

// The local time of a moment in seconds since the epoch; TZ is honoured.
std::tm LocalTime(std::time_t seconds);

Text DateText(Clock& clock);  // MM-DD-YYYY
Text TimeText(Clock& clock);  // HH:MM:SS

}  // namespace zelta
