// The text operations every step uses: byte strings, "a" to "z" as the only letters, the codes
// for a bad count (5) and an over-long result (15), and the text of a number.
#include "base/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <utility>

#include "base/run_error.h"

namespace zelta::testing {
namespace {

int CodeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const RunError& error) {
    return error.code();
  }
  return 0;
}

TEST(Text, UpperCaseChangesOnlyAsciiLetters) {
  EXPECT_EQ(UpperCase("nodelist.123 az{`@"), "NODELIST.123 AZ{`@");
  EXPECT_EQ(UpperCase("\xe4\xe9\x81"), "\xe4\xe9\x81");
  EXPECT_EQ(UpperCase(std::string("a\0b", 3)), std::string("A\0B", 3));
}

TEST(Text, PartsTakeWhatThereIsAndRefuseNegativeCounts) {
  EXPECT_EQ(LeftPart("NODELIST.123", 9), "NODELIST.");
  EXPECT_EQ(LeftPart("AB", 5), "AB");
  EXPECT_EQ(LeftPart("AB", 0), "");
  EXPECT_EQ(RightPart("NODELIST.123", 3), "123");
  EXPECT_EQ(RightPart("AB", 12), "AB");
  EXPECT_EQ(RightPart("AB", 0), "");
  EXPECT_EQ(MiddlePart("Region,13,East", 8, 2), "13");
  EXPECT_EQ(MiddlePart("ABC", 3, 10), "C");
  EXPECT_EQ(MiddlePart("ABC", 4, 1), "");
  EXPECT_EQ(MiddlePart("ABC", 1, 0), "");
  EXPECT_EQ(TextLength(std::string("a\0\r\n", 4)), 4);

  EXPECT_EQ(CodeOf([] { LeftPart("AB", -1); }), kInvalidArgument);
  EXPECT_EQ(CodeOf([] { RightPart("AB", -1); }), kInvalidArgument);
  EXPECT_EQ(CodeOf([] { MiddlePart("AB", 0, 1); }), kInvalidArgument);
  EXPECT_EQ(CodeOf([] { MiddlePart("AB", 1, -1); }), kInvalidArgument);
}

TEST(Text, JoinTextStopsAt32767Bytes) {
  const std::string half(16384, 'x');
  EXPECT_EQ(JoinText(half, std::string(16383, 'y')).size(), 32767u);
  EXPECT_EQ(CodeOf([&] { JoinText(half, half); }), kTextTooLong);
  EXPECT_EQ(JoinText("NODELIST.", "zlt"), "NODELIST.zlt");
}

TEST(Text, StartsWithAnyCaseComparesTheFirstCharacters) {
  EXPECT_TRUE(StartsWithAnyCase("Host,260,Net", "HOST,260"));
  EXPECT_TRUE(StartsWithAnyCase("host,260,", "Host,260,"));
  EXPECT_TRUE(StartsWithAnyCase("anything", ""));
  EXPECT_FALSE(StartsWithAnyCase("Host,26", "HOST,260"));  // a shorter line is compared whole
  EXPECT_FALSE(StartsWithAnyCase("Host,261", "HOST,260"));
  EXPECT_FALSE(StartsWithAnyCase("\xe4", "\xc4"));  // only a to z have a case
}

// Each comparison against the upper-casing it stands for, on texts that tell them apart.
TEST(Text, ComparisonsInAnyCaseAgreeWithUpperCase) {
  const std::string_view texts[] = {"",       "h",      "HOST,260", "host,260,x", "Host,26",
                                    "Ho\xe4", "HO\xc4", "hOsT",     "[host]",     "{HOST}"};
  for (std::string_view a : texts) {
    for (std::string_view b : texts) {
      SCOPED_TRACE(std::string(a) + " | " + std::string(b));
      EXPECT_EQ(EqualsAnyCase(a, b), UpperCase(a) == UpperCase(b));
      EXPECT_EQ(StartsWithAnyCase(a, b), UpperCase(LeftPart(a, TextLength(b))) == UpperCase(b));
      // The prefix as written: one with small letters begins nothing.
      EXPECT_EQ(UpperCaseStartsWith(a, b), UpperCase(LeftPart(a, TextLength(b))) == b);
    }
  }
}

TEST(NumberText, SignDigitsAndNoTrailingBlank) {
  const std::pair<long double, const char*> cases[] = {
      {7, " 7"},     {130, " 130"},     {-3, "-3"},         {0, " 0"},
      {-0.0L, " 0"}, {32767, " 32767"}, {-32768, "-32768"},
  };
  for (const auto& [number, text] : cases) EXPECT_EQ(NumberText(number), text);
  for (long double bad :
       {std::numeric_limits<long double>::infinity(), -std::numeric_limits<long double>::infinity(),
        std::numeric_limits<long double>::quiet_NaN()}) {
    try {
      NumberText(bad);
      ADD_FAILURE() << "no error";
    } catch (const RunError& error) {
      EXPECT_EQ(error.code(), kOverflow);
    }
  }
}

}  // namespace
}  // namespace zelta::testing
