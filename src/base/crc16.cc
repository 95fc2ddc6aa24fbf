#include "base/crc16.h"

#include <array>

namespace zelta {

namespace {

constexpr uint16_t kPolynomial = 0x1021;
constexpr int kSlice = 8;

using Table = std::array<uint16_t, 256>;

// Table k holds the CRC of each byte value followed by k zero bytes, so that eight bytes cost
// eight independent look-ups instead of sixty-four shifts.
constexpr std::array<Table, kSlice> MakeTables() {
  std::array<Table, kSlice> tables{};
  for (int byte = 0; byte < 256; ++byte) {
    uint16_t crc = static_cast<uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ kPolynomial : crc << 1);
    }
    tables[0][byte] = crc;
  }
  for (int k = 1; k < kSlice; ++k) {
    for (int byte = 0; byte < 256; ++byte) {
      uint16_t before = tables[k - 1][byte];
      tables[k][byte] = static_cast<uint16_t>((before << 8) ^ tables[0][before >> 8]);
    }
  }
  return tables;
}

constexpr std::array<Table, kSlice> kTables = MakeTables();

uint8_t ByteAt(const char* bytes, int i) { return static_cast<uint8_t>(bytes[i]); }

}  // namespace

void Crc16::Add(std::string_view bytes) {
  uint16_t crc = value_;
  const char* at = bytes.data();
  size_t left = bytes.size();
  // The CRC so far meets the first two bytes of each slice; the other six only select their row.
  for (; left >= kSlice; left -= kSlice, at += kSlice) {
    crc = static_cast<uint16_t>(
        kTables[7][(crc >> 8) ^ ByteAt(at, 0)] ^ kTables[6][(crc & 0xFF) ^ ByteAt(at, 1)] ^
        kTables[5][ByteAt(at, 2)] ^ kTables[4][ByteAt(at, 3)] ^ kTables[3][ByteAt(at, 4)] ^
        kTables[2][ByteAt(at, 5)] ^ kTables[1][ByteAt(at, 6)] ^ kTables[0][ByteAt(at, 7)]);
  }
  for (; left > 0; --left, ++at) {
    crc = static_cast<uint16_t>((crc << 8) ^ kTables[0][(crc >> 8) ^ ByteAt(at, 0)]);
  }
  value_ = crc;
}

}  // namespace zelta
