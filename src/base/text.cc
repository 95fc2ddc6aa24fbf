/*
 * Cuts, joins and compares texts byte by byte and writes numbers as text; bad counts, overlong
 * joins and non-finite numbers end in a RunError.
 */
#include "base/text.h"

#include <cmath>
#include <cstdio>

#include "base/run_error.h"

namespace zelta {

namespace {

char UpperByte(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

Text UpperCase(std::string_view text) {
  Text result(text);
  for (char& c : result) c = UpperByte(c);
  return result;
}

Text LeftPart(std::string_view text, int n) {
  if (n < 0) throw RunError(kInvalidArgument);
  return Text(text.substr(0, static_cast<size_t>(n)));
}

Text RightPart(std::string_view text, int n) {
  if (n < 0) throw RunError(kInvalidArgument);
  size_t count = static_cast<size_t>(n);
  // Tested first, since the unsigned subtraction would wrap for a count past the length.
  return count >= text.size() ? Text(text) : Text(text.substr(text.size() - count));
}

Text MiddlePart(std::string_view text, int start, int n) {
  if (start < 1 || n < 0) throw RunError(kInvalidArgument);
  size_t from = static_cast<size_t>(start - 1);
  // Start 3 in "abc" gives "c" and start 4 an empty text; from start 5 on, substr alone would
  // throw std::out_of_range.
  if (from >= text.size()) return Text();
  return Text(text.substr(from, static_cast<size_t>(n)));
}

int TextLength(std::string_view text) { return static_cast<int>(text.size()); }

Text JoinText(std::string_view a, std::string_view b) {
  if (a.size() + b.size() > static_cast<size_t>(kMaxTextLength)) throw RunError(kTextTooLong);
  Text result;
  result.reserve(a.size() + b.size());
  result.append(a).append(b);
  return result;
}

bool EqualsAnyCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperByte(a[i]) != UpperByte(b[i])) return false;
  }
  return true;
}

bool StartsWithAnyCase(std::string_view line, std::string_view prefix) {
  // A line shorter than the prefix is cut at its own end, so the sizes differ and the answer is
  // false.
  return EqualsAnyCase(line.substr(0, prefix.size()), prefix);
}

bool UpperCaseStartsWith(std::string_view line, std::string_view prefix) {
  if (line.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (UpperByte(line[i]) != prefix[i]) return false;
  }
  return true;
}

Text NumberText(long double number) {
  if (!std::isfinite(number)) throw RunError(kOverflow);
  char digits[64];
  long double magnitude = std::fabs(number);
  // A whole number below 1e18 fits unsigned long long and keeps all its digits; other values get
  // at most 15 significant ones.
  if (magnitude == std::floor(magnitude) && magnitude < 1e18L) {
    std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(magnitude));
  } else {
    std::snprintf(digits, sizeof digits, "%.15Lg", magnitude);
  }
  bool negative = number < 0 && std::string_view(digits) != "0";
  // The blank sign also sets the number off: "error" + NumberText(61) reads "error 61".
  return Text(negative ? "-" : " ") + digits;
}

}  // namespace zelta
