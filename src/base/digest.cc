/*
 * Digests a byte stream into 64 bits, however the stream is cut into pieces. Add mixes full
 * stripes into four lanes and keeps the unfinished rest in pending_; value() folds length, lanes
 * and rest together on a copy, so more bytes can still be added afterwards.
 */
#include "base/digest.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace zelta {

namespace {

// Odd constants with well-spread bits: each multiplication mixes every input bit into the high
// half of the lane.
constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ULL;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63ULL;

// Copied with memcpy because `bytes` may be unaligned; the word takes the machine's byte order.
uint64_t Word(const char* bytes) {
  uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

uint64_t Round(uint64_t lane, uint64_t word) {
  return std::rotl(lane + word * kPrime2, 31) * kPrime1;
}

uint64_t Avalanche(uint64_t value) {
  value ^= value >> 33;
  value *= kPrime2;
  value ^= value >> 29;
  value *= kPrime3;
  value ^= value >> 32;
  return value;
}

}  // namespace

Digest::Digest() : lanes_{kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1} {}

void Digest::TakeStripe(const char* stripe) {
  for (size_t lane = 0; lane < lanes_.size(); ++lane) {
    lanes_[lane] = Round(lanes_[lane], Word(stripe + 8 * lane));
  }
}

void Digest::Add(std::string_view bytes) {
  length_ += bytes.size();
  // A started stripe is completed first: with 10 bytes pending and 30 added, 22 fill the 32-byte
  // stripe and 8 become the new rest.
  if (pending_size_ > 0) {
    size_t taken = std::min(kStripe - pending_size_, bytes.size());
    std::memcpy(pending_.data() + pending_size_, bytes.data(), taken);
    pending_size_ += taken;
    bytes.remove_prefix(taken);
    // Returning here keeps the copy at the end from overwriting the pending bytes.
    if (pending_size_ < kStripe) return;
    TakeStripe(pending_.data());
    pending_size_ = 0;
  }
  while (bytes.size() >= kStripe) {
    TakeStripe(bytes.data());
    bytes.remove_prefix(kStripe);
  }
  std::memcpy(pending_.data(), bytes.data(), bytes.size());
  pending_size_ = bytes.size();
}

uint64_t Digest::value() const {
  uint64_t value = length_ * kPrime4;
  for (size_t lane = 0; lane < lanes_.size(); ++lane) {
    value = std::rotl(value ^ Round(0, lanes_[lane]), 27) * kPrime1 + kPrime4;
  }
  // A rest of 13 bytes goes in as one word, then five single bytes.
  size_t at = 0;
  for (; at + 8 <= pending_size_; at += 8) {
    value = std::rotl(value ^ Round(0, Word(pending_.data() + at)), 27) * kPrime1 + kPrime4;
  }
  for (; at < pending_size_; ++at) {
    value = std::rotl(value ^ (static_cast<unsigned char>(pending_[at]) * kPrime4), 11) * kPrime1;
  }
  return Avalanche(value);
}

Text HexDigits(uint64_t value) {
  // Sixteen zero-padded digits and the terminator need 17 bytes.
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace zelta
