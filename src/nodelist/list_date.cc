/*
 * Finds dates and day numbers in the free text of a first line and turns calendar dates into day
 * counts that can be compared and subtracted. The searches work on an upper-cased copy, moving a
 * position through it as blanks and digits are read. One search for the date serves both the date
 * itself and the network's text before it. Ages and days of the year all rest on the same day
 * count.
 */
#include "nodelist/list_date.h"

#include <array>
#include <cctype>

#include "base/text.h"
#include "host/clock.h"

namespace zelta {

namespace {

constexpr std::array<std::string_view, 12> kMonths = {
    "JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
    "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER",
};

// The digits at `at`, at most `most` of them; `at` moves behind them. None when there is none.
std::optional<int> DigitsAt(std::string_view text, size_t& at, size_t most) {
  size_t start = at;
  int value = 0;
  while (at < text.size() && at - start < most && IsDigit(text[at])) {
    value = value * 10 + (text[at] - '0');
    ++at;
  }
  // A number longer than `most` is refused, not cut: with a limit of 2, "123" gives none instead
  // of 12.
  if (at == start || (at < text.size() && IsDigit(text[at]))) return std::nullopt;
  return value;
}

void SkipBlanks(std::string_view text, size_t& at) {
  while (at < text.size() && text[at] == ' ') ++at;
}

// "D, YYYY" right after a month's name.
std::optional<ListDate> DayAndYearAt(std::string_view text, size_t at, int month) {
  // The blank is required, so a longer word that merely begins with a month's name, such as
  // "MARCHING", is no date.
  if (at >= text.size() || text[at] != ' ') return std::nullopt;
  SkipBlanks(text, at);
  std::optional<int> day = DigitsAt(text, at, 2);
  if (!day || at >= text.size() || text[at] != ',') return std::nullopt;
  ++at;
  SkipBlanks(text, at);
  std::optional<int> year = DigitsAt(text, at, 4);
  // The lower limit demands four digits without a leading zero, so "26" is no year. The day is
  // held to 31 whatever the month.
  if (!year || *year < 1000 || *day < 1 || *day > 31) return std::nullopt;
  return ListDate{*year, month, *day};
}

}  // namespace

namespace {

// The stated date and where its month's name begins.
struct DateAt {
  ListDate date;
  size_t at = 0;
};

std::optional<DateAt> FindStatedDate(const Text& upper) {
  for (size_t at = 0; at < upper.size(); ++at) {
    for (size_t m = 0; m < kMonths.size(); ++m) {
      // A month's name without a day and year behind it does not end the search; a later one may
      // still give the date.
      if (upper.compare(at, kMonths[m].size(), kMonths[m]) != 0) continue;
      std::optional<ListDate> date =
          DayAndYearAt(upper, at + kMonths[m].size(), static_cast<int>(m) + 1);
      if (date) return DateAt{*date, at};
    }
  }
  return std::nullopt;
}

constexpr std::array<std::string_view, 7> kWeekdays = {
    "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY",
};

std::string_view TrimEnd(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == ',')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<ListDate> StatedDate(std::string_view first_line) {
  std::optional<DateAt> found = FindStatedDate(UpperCase(first_line));
  if (!found) return std::nullopt;
  return found->date;
}

std::optional<Text> NetworkOf(std::string_view first_line) {
  Text upper = UpperCase(first_line);
  std::optional<DateAt> found = FindStatedDate(upper);
  if (!found) return std::nullopt;
  std::string_view before = TrimEnd(std::string_view(upper).substr(0, found->at));
  for (std::string_view weekday : kWeekdays) {
    // "...FOR FRIDAY, " loses its comma and blank first, then the weekday, then the blank before
    // it, so lists issued on different weekdays compare equal.
    if (before.ends_with(weekday))
      before = TrimEnd(before.substr(0, before.size() - weekday.size()));
  }
  return Text(before);
}

int DayOfYear(const ListDate& date) {
  // The difference is 0 for 1 January, hence the 1 added: 18 December 2026 lies 351 days after it
  // and gives 352.
  return static_cast<int>(DayCount(date) - DayCount(ListDate{date.year, 1, 1})) + 1;
}

std::optional<int> StatedDayNumber(std::string_view first_line) {
  Text upper = UpperCase(first_line);
  size_t at = upper.find("DAY NUMBER");
  if (at == Text::npos) return std::nullopt;
  // The length of "DAY NUMBER".
  at += 10;
  SkipBlanks(upper, at);
  std::optional<int> day = DigitsAt(upper, at, 3);
  if (!day || *day < 1 || *day > 366) return std::nullopt;
  return day;
}

// The proleptic Gregorian calendar, counted in eras of 400 years.
int64_t DayCount(const ListDate& date) {
  // The year is taken to begin in March, which puts a leap day at its very end; January and
  // February belong to the year before.
  int64_t year = date.year - (date.month <= 2 ? 1 : 0);
  // Division rounds toward zero, so a negative year is shifted first to round down: year -1 falls
  // in era -1.
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t year_of_era = year - era * 400;
  int64_t month_from_march = (date.month + 9) % 12;
  // Gives the days before each month counted from March: 0 for March, 31 for April, 61 for May.
  int64_t day_of_year = (153 * month_from_march + 2) / 5 + date.day - 1;
  int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // An era has 146097 days, and 719468 days lie between 1 March of year 0 and 1 January 1970. That
  // January day has era 4 and day of era 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + day_of_era - 719468;
}

int64_t DayCount(const std::tm& local) {
  return DayCount(ListDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday});
}

int64_t LocalDayCount(int64_t nanoseconds) {
  return DayCount(LocalTime(static_cast<std::time_t>(nanoseconds / 1'000'000'000)));
}

}  // namespace zelta
