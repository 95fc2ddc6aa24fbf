#include "nodelist/list_crc.h"

#include <cstdio>

namespace zelta {

namespace {

constexpr size_t kCrcDigits = 5;

std::string_view TrimBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::optional<int> StatedCrc(std::string_view first_line) {
  size_t colon = first_line.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view digits = TrimBlanks(first_line.substr(colon + 1));
  if (digits.empty() || digits.size() > kCrcDigits) return std::nullopt;
  int value = 0;
  for (char digit : digits) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value = value * 10 + (digit - '0');
  }
  return value;
}

Text FiveDigits(int crc) {
  char text[16];
  std::snprintf(text, sizeof text, "%05d", crc);
  return text;
}

}  // namespace zelta
