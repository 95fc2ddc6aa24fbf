// What a nodelist's first line states: the number after its last colon.
#include "nodelist/list_crc.h"

#include <gtest/gtest.h>

namespace zelta::testing {
namespace {

// Pins the two directions of a nodelist's stated CRC: a table of first lines drives StatedCrc, and
// FiveDigits turns a number back into text. Blanks may surround the digits but not split them; a
// tab, a sign, a letter or a sixth digit gives nullopt.
TEST(StatedCrc, TheDigitsAfterTheLastColon) {
  struct Case {
    const char* line;
    std::optional<int> crc;
  };
  const Case cases[] = {
      {";A FidoNet Nodelist for Friday, December 27, 1996 -- Day number 362 : 21696", 21696},
      {";A tqwnet Nodelist for Friday, December 19, 2025 -- Day number 353 : 00984", 984},
      {";A list:12345", 12345},
      {";A list :   7  ", 7},
      {";A list 12:30 : 99999", 99999},
      {";A list : 12:30", 30},
      {";A list without one", std::nullopt},
      {";A list :", std::nullopt},
      {";A list :   ", std::nullopt},
      {";A list : 123456", std::nullopt},
      {";A list : 12 34", std::nullopt},
      {";A list : 1234a", std::nullopt},
      {";A list : -1234", std::nullopt},
      {";A list :\t1234", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatedCrc(c.line), c.crc) << c.line;
  }
}

// Parsing drops the zeros that the padding restores: 00984 is read as 984 above, and 984 becomes
// 00984 here.
TEST(FiveDigits, LeadingZeros) {
  EXPECT_EQ(FiveDigits(0), "00000");
  EXPECT_EQ(FiveDigits(984), "00984");
  EXPECT_EQ(FiveDigits(65535), "65535");
}

}  // namespace
}  // namespace zelta::testing
