// The date and day number a list's first line states, and days counted between dates.
#include "nodelist/list_date.h"

#include <gtest/gtest.h>

#include <string>

namespace zelta::testing {
namespace {

// Checks what is read from a nodelist's first line, the date and the day number, where a line
// without the accepted form gives nullopt, and then the day count that makes dates comparable. The
// parsing tests feed in single lines; the counting test mostly subtracts two counts, so a missed
// leap day shows as a difference of one.
TEST(ListDate, TheDateTheFirstLineStates) {
  struct Case {
    std::string line;
    std::optional<ListDate> date;
  };
  const Case cases[] = {
      {";A FidoNet Nodelist for Friday, December 27, 1996 -- Day number 362 : 21696",
       ListDate{1996, 12, 27}},
      {";A tqwnet Nodelist for Friday, January 2, 2026 -- Day number 002 : 22045",
       ListDate{2026, 1, 2}},
      {";a fsxnet nodelist for friday, may 29, 2020 -- day number 150 : 08395",
       ListDate{2020, 5, 29}},
      // The month's name must be followed by a day and a four-digit year.
      {";A list made in March, no date -- Day number 100", std::nullopt},
      {";A list for May 123, 2020", std::nullopt},
      {";A list for May 3, 20", std::nullopt},
      {";A list for Mayday, June 5, 2020", ListDate{2020, 6, 5}},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<ListDate> date = StatedDate(c.line);
    // A mismatch must end the test here, since the lines below dereference both optionals.
    ASSERT_EQ(date.has_value(), c.date.has_value()) << c.line;
    if (!date) continue;
    EXPECT_EQ(date->year, c.date->year) << c.line;
    EXPECT_EQ(date->month, c.date->month) << c.line;
    EXPECT_EQ(date->day, c.date->day) << c.line;
  }
}

// The accepted range is 1 to 366. 1234 must be refused whole, not cut to 123.
TEST(ListDate, TheDayNumberTheFirstLineStates) {
  EXPECT_EQ(StatedDayNumber(";A x for Friday, January 2, 2026 -- Day number 002 : 22045"), 2);
  EXPECT_EQ(StatedDayNumber(";A x -- DAY NUMBER 366"), 366);
  EXPECT_EQ(StatedDayNumber(";A x -- Day number 367"), std::nullopt);
  EXPECT_EQ(StatedDayNumber(";A x -- Day number 0"), std::nullopt);
  EXPECT_EQ(StatedDayNumber(";A x -- Day number 1234"), std::nullopt);
  EXPECT_EQ(StatedDayNumber(";A x -- Day number"), std::nullopt);
}

TEST(ListDate, DaysAreCountedAcrossYearsAndLeapDays) {
  EXPECT_EQ(DayCount(ListDate{1970, 1, 1}), 0);
  EXPECT_EQ(DayCount(ListDate{1997, 1, 3}) - DayCount(ListDate{1996, 12, 27}), 7);
  // February 29 lies between these dates in 2024 and 2000, giving 2; 2100 divides by 100 but not
  // by 400, so it has none and gives 1.
  EXPECT_EQ(DayCount(ListDate{2024, 3, 1}) - DayCount(ListDate{2024, 2, 28}), 2);
  EXPECT_EQ(DayCount(ListDate{2100, 3, 1}) - DayCount(ListDate{2100, 2, 28}), 1);
  EXPECT_EQ(DayCount(ListDate{2000, 3, 1}) - DayCount(ListDate{2000, 2, 28}), 2);
  std::tm local{};
  // std::tm counts years from 1900 and months from 0, so 126 and 11 mean December 2026.
  local.tm_year = 126;
  local.tm_mon = 11;
  local.tm_mday = 25;
  EXPECT_EQ(DayCount(local), DayCount(ListDate{2026, 12, 25}));
}

}  // namespace
}  // namespace zelta::testing
