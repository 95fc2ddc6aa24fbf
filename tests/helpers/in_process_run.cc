/*
 * Supplies a clock that stands still and a header line whose date and time must match it.
 */
#include "helpers/in_process_run.h"

namespace zelta::testing {

std::tm FixedClock::Now() {
  std::tm when{};
  when.tm_year = 89;
  // Months count from 0, so 11 is December.
  when.tm_mon = 11;
  when.tm_mday = 21;
  when.tm_hour = 13;
  when.tm_min = 45;
  when.tm_sec = 7;
  return when;
}

std::string FixedHeader(const std::string& nodelist_name) {
  return ";A " + nodelist_name +
         " 12-21-1989 13:45:07 Do NOT Update this list! Compiled by ZELTA.\r\n";
}

}  // namespace zelta::testing
