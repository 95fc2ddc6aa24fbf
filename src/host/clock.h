// The system clock, and the date and time texts of the small list's header taken from it; and the
// steady time and the sleeps of a run that waits for another.
#pragma once

#include <cstdint>
#include <ctime>

#include "base/text.h"

namespace zelta {

class Clock {
 public:
  virtual ~Clock() = default;
  // Local time; TZ is honoured.
  virtual std::tm Now() = 0;
  // A count of milliseconds that only goes forward, whatever is done to the time of day.
  virtual int64_t SteadyMilliseconds() = 0;
  // Sleeps `milliseconds`, or less when a signal arrives: the caller looks at what it asked for.
  virtual void Sleep(int64_t milliseconds) = 0;
};

class SystemClock : public Clock {
 public:
  std::tm Now() override;
  int64_t SteadyMilliseconds() override;
  void Sleep(int64_t milliseconds) override;
};

// The local time of a moment in seconds since the epoch; TZ is honoured.
std::tm LocalTime(std::time_t seconds);

Text DateText(Clock& clock);  // MM-DD-YYYY
Text TimeText(Clock& clock);  // HH:MM:SS

}  // namespace zelta
