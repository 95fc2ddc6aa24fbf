// A 64-bit digest of a file's bytes, for telling whether a file still holds what it held when a run
// used it. It guards against changes made by deliveries and editors, not against a forger: anyone
// who can write the files can make zelta use anything anyway.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/text.h"

namespace zelta {

class Digest {
 public:
  Digest();
  // Bytes in order; pieces of any size give the digest of the whole.
  void Add(std::string_view bytes);
  uint64_t value() const;

 private:
  static constexpr size_t kStripe = 32;
  void TakeStripe(const char* stripe);

  std::array<uint64_t, 4> lanes_;
  std::array<char, kStripe> pending_{};
  size_t pending_size_ = 0;
  uint64_t length_ = 0;
};

// Sixteen lower-case hexadecimal digits.
Text HexDigits(uint64_t value);

}  // namespace zelta
