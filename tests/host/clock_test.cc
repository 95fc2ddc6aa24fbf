// The date and time texts of the small list's header, and the clock they come from.
#include "host/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace zelta::testing {
namespace {

// A clock that stands still at the given moment: Sleep returns at once and the steady time stays
// 0.
class FixedTime : public Clock {
 public:
  FixedTime(int year, int month, int day, int hour, int minute, int second) {
    // std::tm counts years from 1900 and months from 0, so 2100 is stored as 200 and January as 0.
    when_.tm_year = year - 1900;
    when_.tm_mon = month - 1;
    when_.tm_mday = day;
    when_.tm_hour = hour;
    when_.tm_min = minute;
    when_.tm_sec = second;
  }
  std::tm Now() override { return when_; }
  int64_t SteadyMilliseconds() override { return 0; }
  void Sleep(int64_t) override {}

 private:
  std::tm when_{};
};

TEST(DateAndTimeText, TwoDigitFieldsAndAFourDigitYear) {
  struct Case {
    FixedTime clock;
    const char* date;
    const char* time;
  };
  Case cases[] = {
      {{1989, 12, 21, 13, 45, 7}, "12-21-1989", "13:45:07"},
      {{2000, 1, 1, 0, 0, 0}, "01-01-2000", "00:00:00"},
      {{2001, 1, 5, 21, 5, 3}, "01-05-2001", "21:05:03"},
      {{2100, 3, 9, 23, 59, 59}, "03-09-2100", "23:59:59"},
  };
  for (Case& c : cases) {
    EXPECT_EQ(DateText(c.clock), c.date);
    EXPECT_EQ(TimeText(c.clock), c.time);
  }
}

// The header shows the operator's local time.
TEST(SystemClock, HonoursTheTimeZone) {
  const char* saved = std::getenv("TZ");
  // The value is copied because setenv may invalidate the pointer that getenv gave; `saved` itself
  // is later only tested for null.
  std::string before = saved ? saved : "";
  setenv("TZ", "UTC0", 1);
  tzset();
  std::tm utc = SystemClock().Now();
  setenv("TZ", "XYZ-5", 1);  // five hours east of UTC
  tzset();
  std::tm east = SystemClock().Now();
  if (saved) {
    setenv("TZ", before.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  int minutes = (east.tm_hour * 60 + east.tm_min) - (utc.tm_hour * 60 + utc.tm_min);
  // Brings a difference across midnight back into one day: 22:30 and 03:30 give 210 - 1350 =
  // -1140, then 300. The tolerance of one below covers a minute that turns between the two
  // readings.
  minutes = (minutes + 24 * 60) % (24 * 60);
  EXPECT_NEAR(minutes, 300, 1);
}

}  // namespace
}  // namespace zelta::testing
