// Text operations shared by every step. A text is a byte string of at most 32767 bytes; counts and
// positions are 16-bit signed, and letter case is changed for "a" to "z" only.
#pragma once

#include <string>
#include <string_view>

namespace zelta {

using Text = std::string;

inline constexpr int kMaxTextLength = 32767;

// A count below 0, or a start below 1, raises 5 (kInvalidArgument); a joined text beyond 32767
// bytes raises 15 (kTextTooLong).
Text UpperCase(std::string_view text);
Text LeftPart(std::string_view text, int n);
Text RightPart(std::string_view text, int n);
Text MiddlePart(std::string_view text, int start, int n);
int TextLength(std::string_view text);
Text JoinText(std::string_view a, std::string_view b);

// The comparisons in any case, without making the upper-cased texts. EqualsAnyCase: `a` and `b`
// are equal once both are upper-cased. StartsWithAnyCase: the first n bytes of `line` (the whole
// line when shorter) equal `prefix` once both are upper-cased; the comparison the look-ups use.
// UpperCaseStartsWith: the first n bytes of `line`, upper-cased, equal `prefix` as it stands, so a
// prefix with small letters begins no line.
bool EqualsAnyCase(std::string_view a, std::string_view b);
bool StartsWithAnyCase(std::string_view line, std::string_view prefix);
bool UpperCaseStartsWith(std::string_view line, std::string_view prefix);

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text of a whole number: a sign character (blank or "-") and the digits. 6 (kOverflow) when
// not finite.
Text NumberText(long double number);

}  // namespace zelta
