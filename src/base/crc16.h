// The CRC a nodelist states in its first line: CRC-16 with the polynomial 0x1021, start value 0,
// no reflection and no final XOR ("123456789" gives 0x31C3). Worked out a byte string at a time,
// so a whole list is never held.
#pragma once

#include <cstdint>
#include <string_view>

namespace zelta {

class Crc16 {
 public:
  void Add(std::string_view bytes);
  uint16_t value() const { return value_; }

 private:
  uint16_t value_ = 0;
};

}  // namespace zelta
