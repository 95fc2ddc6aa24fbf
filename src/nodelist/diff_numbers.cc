#include "nodelist/diff_numbers.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/run_error.h"

namespace zelta {

// A count text of 18 digits must keep every digit, as in "2.99999999999999999", which stays
// below 3 only with a 64-bit significand.
static_assert(LDBL_MANT_DIG >= 64, "counts need a 64-bit significand");

namespace {

constexpr int kMaxDigits = 18;
constexpr int kMaxExponent = 324;
constexpr int kMaxScale = 306;
constexpr uint32_t kMaxBasedValue = 65535;
// Powers of ten up to this one are exact in the extended format.
constexpr int kExactPowers = 27;

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  char PeekUpper() const {
    char c = Peek();
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  bool AtDigit() const { return Peek() >= '0' && Peek() <= '9'; }
  void Skip() { ++pos_; }
  bool Take(char wanted) {
    if (Peek() != wanted) return false;
    ++pos_;
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

int DigitIn(char c, int base) {
  int value = 36;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'A' && c <= 'Z') value = c - 'A' + 10;
  if (c >= 'a' && c <= 'z') value = c - 'a' + 10;
  return value < base ? value : -1;
}

// After "&": the letter chooses the base; any other character begins an octal number.
long double BasedValue(Reader& reader) {
  int base = 8;
  char letter = reader.PeekUpper();
  if (letter == 'H') base = 16;
  if (letter == 'B') base = 2;
  if (letter == 'H' || letter == 'O' || letter == 'Q' || letter == 'B') reader.Skip();
  uint32_t value = 0;
  bool any_digit = false;
  for (int digit; (digit = DigitIn(reader.Peek(), base)) >= 0; reader.Skip()) {
    value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
    if (value > kMaxBasedValue) return 0;
    any_digit = true;
  }
  if (!any_digit) return 0;
  // 32768 to 65535 are the 16-bit patterns of the negative numbers.
  return value > 32767 ? static_cast<long double>(value) - 65536 : value;
}

// A power beyond the exact ones, read from its own text: the C library rounds it correctly, and
// the program needs no maths library loaded at every start for a count that large.
long double LargePowerOfTen(int exponent) {
  char text[8] = "1e";
  *std::to_chars(text + 2, text + sizeof text - 1, exponent).ptr = '\0';
  return std::strtold(text, nullptr);
}

long double PowerOfTen(int exponent) {
  if (exponent > kExactPowers) return LargePowerOfTen(exponent);
  long double power = 1;
  for (int i = 0; i < exponent; ++i) power *= 10;
  return power;
}

// The exponent after "E" or "D"; false when no digit follows the letter and its sign.
bool ReadExponent(Reader& reader, int& exponent) {
  bool negative = false;
  if (reader.Peek() == '+' || reader.Peek() == '-') {
    negative = reader.Peek() == '-';
    reader.Skip();
  }
  if (!reader.AtDigit()) return false;
  int value = 0;
  for (; reader.AtDigit(); reader.Skip()) {
    // Past the limit the digits no longer matter.
    if (value <= kMaxExponent) value = value * 10 + (reader.Peek() - '0');
  }
  exponent = negative ? -value : value;
  return true;
}

long double DecimalValue(Reader& reader) {
  bool negative = false;
  if (reader.Peek() == '+' || reader.Peek() == '-') {
    negative = reader.Peek() == '-';
    reader.Skip();
  }
  uint64_t digits_value = 0;
  int digits = 0;
  int fraction_digits = 0;
  bool in_fraction = false;
  for (;;) {
    if (reader.AtDigit()) {
      if (digits < kMaxDigits) digits_value = digits_value * 10 + (reader.Peek() - '0');
      ++digits;
      if (in_fraction) ++fraction_digits;
      reader.Skip();
    } else if (!in_fraction && reader.Peek() == '.') {
      in_fraction = true;
      reader.Skip();
    } else {
      break;
    }
  }
  if (digits == 0 || digits > kMaxDigits) return 0;
  int exponent = 0;
  char letter = reader.PeekUpper();
  if (letter == 'E' || letter == 'D') {
    reader.Skip();
    if (!ReadExponent(reader, exponent)) return 0;
    if (std::abs(exponent) > kMaxExponent) return 0;
  }
  int scale = exponent - fraction_digits;
  if (scale < -kMaxScale || scale > kMaxScale) return 0;
  long double value = static_cast<long double>(digits_value);
  // The digits are exact, and so is a power up to 10^27: the one division or multiplication then
  // rounds the result correctly. A larger power is rounded itself, so the result may miss by a
  // unit in its last place.
  value = scale < 0 ? value / PowerOfTen(-scale) : value * PowerOfTen(scale);
  return negative ? -value : value;
}

// The count of a command line before it is held in 16 bits.
long double RoundedCount(std::string_view command_line) {
  return RoundDown(NumericValue(command_line.substr(std::min<size_t>(1, command_line.size()))));
}

// Halving a whole number and doubling the whole half are exact, so only an odd one changes.
bool IsOdd(long double whole) { return std::floor(whole / 2) * 2 != whole; }

}  // namespace

long double NumericValue(std::string_view text) {
  Reader reader(text);
  while (reader.Peek() == ' ' || reader.Peek() == '\t' || reader.Peek() == '\n') reader.Skip();
  if (reader.Take('&')) return BasedValue(reader);
  return DecimalValue(reader);
}

long double RoundDown(long double number) { return std::floor(number); }

int16_t ToWhole(long double number) {
  long double whole = std::floor(number);
  long double fraction = number - whole;
  if (fraction > 0.5L || (fraction == 0.5L && IsOdd(whole))) whole += 1;
  if (whole < -32768 || whole > 32767) throw RunError(kOverflow);
  return static_cast<int16_t>(whole);
}

int16_t CommandCount(std::string_view command_line) { return ToWhole(RoundedCount(command_line)); }

bool IsNodeDiffCommand(std::string_view line) {
  if (line.empty() || (line[0] != 'A' && line[0] != 'C' && line[0] != 'D')) return false;
  return RoundedCount(line) >= 1;
}

}  // namespace zelta
