/*
 * Holds one moment twice, as a std::tm (year counted from 1900, month from 0) and as header text;
 * the two must agree.
 */
#include "helpers/in_process_run.h"

namespace zelta::testing {

std::tm FixedClock::Now() {
  std::tm when{};
  when.tm_year = 127;
  when.tm_mon = 0;
  when.tm_mday = 3;
  when.tm_hour = 13;
  when.tm_min = 45;
  when.tm_sec = 7;
  return when;
}

std::string FixedHeader(const std::string& nodelist_name) {
  return ";A " + nodelist_name +
         " 01-03-2027 13:45:07 Do NOT Update this list! Compiled by ZELTA.\r\n";
}

}  // namespace zelta::testing
