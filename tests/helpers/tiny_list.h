// A made-up full nodelist small enough to write out in a test, dated and with its CRC stated as a
// real list states them, so that an update takes it as a network's list.
#pragma once

#include <string>

namespace zelta::testing {

// One zone with one region and one independent node; `date` as a first line states it
// ("December 18, 2026"), `body_note` appended to its first comment line to tell two lists of the
// same day apart.
std::string TinyList(const std::string& date, int day_number, const std::string& body_note = "");

}  // namespace zelta::testing
