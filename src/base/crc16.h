// The CRC a nodelist states in its first line: CRC-16 with the polynomial 0x1021, start value 0,
// no reflection and no final XOR ("123456789" gives 0x31C3). Worked out a byte string at a time,
// so a whole list is never held.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelta {

class Crc16 {
 public:
  void Add(std::string_view bytes);
  uint16_t value() const { return value_; }

 private:
  uint16_t value_ = 0;
};

// The same CRC of bytes that come in short pieces, such as a list's lines and their line ends: the
// pieces are collected and worked out a block at a time, where the slices go at full speed.
class BlockCrc16 {
 public:
  void Add(std::string_view bytes) {
    pending_.append(bytes);
    if (pending_.size() >= kBlock) Flush();
  }
  uint16_t value() const {
    Crc16 whole = crc_;
    whole.Add(pending_);
    return whole.value();
  }

 private:
  static constexpr size_t kBlock = 64 * 1024;
  void Flush() {
    crc_.Add(pending_);
    pending_.clear();
  }

  Crc16 crc_;
  std::string pending_;
};

}  // namespace zelta
