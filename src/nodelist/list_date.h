// The date and day number a nodelist's first line states ("... for Friday, December 18, 2026 --
// Day number 352 : 12345"), and ages in whole days.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>

#include "base/text.h"

namespace zelta {

struct ListDate {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
};

// The first "MONTH D, YYYY" of the line, the month's name in any case; none without one.
std::optional<ListDate> StatedDate(std::string_view first_line);

// What the first line says of the network whose list it heads: its text before the stated date,
// without the weekday, in capitals (";A FIDONET NODELIST FOR"); none without a stated date. Lists
// and nodediffs of one network share it from week to week.
std::optional<Text> NetworkOf(std::string_view first_line);

// The day of its year, 1 for 1 January.
int DayOfYear(const ListDate& date);

// The number after "Day number" (any case), 1 to 366; none without one.
std::optional<int> StatedDayNumber(std::string_view first_line);

// Days since 1 January 1970 of a calendar date, and of a local time.
int64_t DayCount(const ListDate& date);
int64_t DayCount(const std::tm& local);

// The local calendar day of a file time in nanoseconds since the epoch.
int64_t LocalDayCount(int64_t nanoseconds);

}  // namespace zelta
