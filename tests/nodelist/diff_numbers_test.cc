// The number rules of nodediff counts and day numbers, as tables of texts and values.
#include "nodelist/diff_numbers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/run_error.h"

namespace zelta {
namespace {

TEST(NumericValue, ReadsTheLongestBeginningThatFormsANumber) {
  struct Case {
    const char* text;
    long double value;
  };
  const Case cases[] = {
      // Blanks, tabs and line feeds before the number are skipped; nothing else is.
      {"3", 3},
      {" 3", 3},
      {"\t\n 3", 3},
      {"\r3", 0},
      {"", 0},
      {"ABC", 0},
      {"12AB", 12},
      {"1 2", 1},
      {"- 5", 0},
      {"-5", -5},
      {"+7", 7},
      {"+", 0},
      {"2.9", 2.9L},
      {".5", 0.5L},
      {"5.", 5},
      {".", 0},
      {"1.2.3", 1.2L},
      {"007", 7},
      // Exponents: "E" or "D" in either case, a sign, digits; a letter without digits spoils all.
      {"1E3", 1000},
      {"1e3", 1000},
      {"1D3", 1000},
      {"2.5E+2", 250},
      {"25E-1", 2.5L},
      {"1E", 0},
      {"1E+", 0},
      {"1EX", 0},
      {"1E3X", 1000},
      {"1E306", 1e306L},
      {"1E307", 0},
      {"1.5E307", 1.5e307L},
      {"1E-306", 1e-306L},
      {"1.0E-306", 0},
      {"1E0325", 0},
      {"1E-325", 0},
      // Eighteen digits are the most; leading zeros count.
      {"123456789012345678", 123456789012345678.0L},
      {"1234567890123456789", 0},
      {"0000000000000000001", 0},
      {"0.00000000000000001", 1e-17L},
      {"0.000000000000000001", 0},
      // Other bases, 16 bits, the upper half negative.
      {"&H1F", 31},
      {"&h1f", 31},
      {"&HFFFF", -1},
      {"&H8000", -32768},
      {"&H7FFF", 32767},
      {"&H10000", 0},
      {"&H", 0},
      {"&HG", 0},
      {"&O17", 15},
      {"&Q17", 15},
      {"&17", 15},
      {"&18", 1},
      {"&8", 0},
      {"&B101", 5},
      {"&B102", 2},
      {"&", 0},
      {" &H10", 16},
      {"&H 10", 0},
      {"-&H10", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    long double value = NumericValue(c.text);
    // Large powers of ten may differ from the literal in the last place.
    EXPECT_LE(std::fabs(value - c.value), std::fabs(c.value) * 1e-18L)
        << static_cast<double>(value);
  }
}

TEST(NumericValue, KeepsEighteenDigitsOfAFraction) {
  // In double precision this text rounds up to 3.
  long double value = NumericValue("2.99999999999999999");
  EXPECT_LT(value, 3.0L);
  EXPECT_EQ(RoundDown(value), 2);
  EXPECT_EQ(RoundDown(NumericValue("-2.99999999999999999")), -3);
}

TEST(RoundDown, GoesTowardsMinusInfinity) {
  const std::pair<long double, long double> cases[] = {
      {2.7L, 2}, {-2.5L, -3}, {-0.5L, -1}, {3.99L, 3}, {4, 4}, {-4, -4}, {0, 0},
  };
  for (const auto& [number, whole] : cases) EXPECT_EQ(RoundDown(number), whole) << number;
}

TEST(ToWhole, RoundsHalvesToEvenWithinSixteenBits) {
  const std::pair<long double, int> cases[] = {
      {0.5L, 0},         {1.5L, 2},        {2.5L, 2},           {-1.5L, -2}, {7.5L, 8},
      {6.5L, 6},         {2.4999L, 2},     {2.5001L, 3},        {-2.6L, -3}, {32767, 32767},
      {32767.4L, 32767}, {-32768, -32768}, {-32768.5L, -32768},
  };
  for (const auto& [number, whole] : cases) EXPECT_EQ(ToWhole(number), whole) << number;
  for (long double beyond : {32767.5L, 32768.0L, -32768.6L, -32769.0L, 1e300L}) {
    try {
      ToWhole(beyond);
      ADD_FAILURE() << beyond << " was taken";
    } catch (const RunError& error) {
      EXPECT_EQ(error.code(), kOverflow) << beyond;
    }
  }
}

// The rule agrees with the count the build reads: where CommandCount gives a count, a line is a
// command exactly when its letter is one and that count is at least 1.
TEST(IsNodeDiffCommand, IsAnUpperCaseLetterAndACountOfAtLeastOne) {
  const std::pair<const char*, bool> cases[] = {
      {"A1", true},
      {"A 1", true},
      {"A\t1", true},
      {"A \t\n 1", true},
      {"C 12", true},
      {"D1", true},
      {"A1x", true},
      {"A 1 2", true},
      {"C1.9", true},
      {"A&H10", true},
      {"D1E4", true},
      // Beyond 16 bits the build raises 6 on it; by its form it is still a command.
      {"D99999", true},
      {"A32768", true},
      {"D0", false},
      {"C0.9", false},
      {"A-1", false},
      {"A&HFFFF", false},
      {"A-99999", false},
      {"A1E400", false},
      {"A", false},
      {"", false},
      {"A\r1", false},
      {"A x", false},
      {"a1", false},
      {"c 1", false},
      {"B1", false},
      {" A1", false},
      {"Alpha", false},
      {"Down,2,Node", false},
      {";A x", false},
  };
  for (const auto& [line, command] : cases) {
    SCOPED_TRACE(line);
    bool found = false;
    EXPECT_NO_THROW(found = IsNodeDiffCommand(line));
    EXPECT_EQ(found, command);
    bool letter = line[0] == 'A' || line[0] == 'C' || line[0] == 'D';
    try {
      EXPECT_EQ(found, letter && CommandCount(line) >= 1);
    } catch (const RunError& error) {
      EXPECT_EQ(error.code(), kOverflow);
    }
  }
}

}  // namespace
}  // namespace zelta
