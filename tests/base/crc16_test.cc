// The nodelist's CRC: its check value, and the same value whatever pieces the bytes come in.
#include "base/crc16.h"

#include <gtest/gtest.h>

#include <string>

namespace zelta::testing {
namespace {

uint16_t CrcOf(std::string_view bytes) {
  Crc16 crc;
  crc.Add(bytes);
  return crc.value();
}

TEST(Crc16, KnownValues) {
  EXPECT_EQ(CrcOf(""), 0);
  EXPECT_EQ(CrcOf("123456789"), 0x31C3);
  EXPECT_EQ(CrcOf("O2\r\nO3\r\nO4\r\n"), 9221);
  // Every byte value counts as itself, 0x00 and 0xFF included.
  EXPECT_EQ(CrcOf(std::string("\0", 1)), 0);
  EXPECT_EQ(CrcOf("\xFF"), 0x1EF0);
}

// The CRC one bit at a time, as the polynomial defines it.
uint16_t BitwiseCrc(std::string_view bytes) {
  uint16_t crc = 0;
  for (char byte : bytes) {
    crc ^= static_cast<uint16_t>(static_cast<uint8_t>(byte) << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

// Every length, so that each way through the eight-byte slices and the bytes after them counts.
TEST(Crc16, EveryLengthGivesTheBitwiseValue) {
  std::string bytes;
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(CrcOf(bytes), BitwiseCrc(bytes)) << bytes.size();
    bytes.push_back(static_cast<char>(i * 97 + 13));
  }
}

TEST(Crc16, PiecesGiveTheValueOfTheWhole) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<char>(i * 37));
  for (size_t cut : {size_t{0}, size_t{1}, size_t{127}, size_t{999}}) {
    Crc16 crc;
    crc.Add(std::string_view(bytes).substr(0, cut));
    crc.Add(std::string_view(bytes).substr(cut));
    EXPECT_EQ(crc.value(), CrcOf(bytes)) << cut;
  }
}

// Lines and their line ends, collected and worked out a block at a time, give the CRC of the
// whole, across the blocks' borders and with a value asked for part-way.
TEST(Crc16, CollectedPiecesGiveTheValueOfTheWhole) {
  std::string whole;
  BlockCrc16 blocks;
  for (int line = 0; line < 5000; ++line) {
    std::string text(static_cast<size_t>(line % 61), static_cast<char>('A' + line % 26));
    for (std::string_view piece : {std::string_view(text), std::string_view("\r\n")}) {
      blocks.Add(piece);
      whole.append(piece);
    }
    if (line == 1234) {
      EXPECT_EQ(blocks.value(), CrcOf(whole));
    }
  }
  ASSERT_GT(whole.size(), 2u * 64 * 1024);
  EXPECT_EQ(blocks.value(), CrcOf(whole));
  EXPECT_EQ(blocks.value(), BitwiseCrc(whole));
}

}  // namespace
}  // namespace zelta::testing
