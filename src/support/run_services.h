// The run's surroundings apart from files and the screen: the command line and the clock.
#pragma once

#include <ctime>

#include "support/text.h"

namespace zelta {

inline constexpr int kMaxCommandTail = 127;

// The arguments joined with single blanks, leading blanks removed, at most 127 characters.
Text CommandTail(int argc, const char* const* argv);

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

Text DateText(Clock& clock);  // MM-DD-YYYY
Text TimeText(Clock& clock);  // HH:MM:SS

}  // namespace zelta
