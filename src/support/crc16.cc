#include "support/crc16.h"

#include <array>

namespace zelta {

namespace {

constexpr uint16_t kPolynomial = 0x1021;

// The CRC of each byte value alone, so that a byte costs one look-up instead of eight shifts.
constexpr std::array<uint16_t, 256> MakeTable() {
  std::array<uint16_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    uint16_t crc = static_cast<uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ kPolynomial : crc << 1);
    }
    table[byte] = crc;
  }
  return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();

}  // namespace

void Crc16::Add(std::string_view bytes) {
  uint16_t crc = value_;
  for (char byte : bytes) {
    crc = static_cast<uint16_t>((crc << 8) ^
                                kTable[((crc >> 8) ^ static_cast<uint8_t>(byte)) & 0xFF]);
  }
  value_ = crc;
}

}  // namespace zelta
