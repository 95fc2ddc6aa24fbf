// Standard output written with the host's own calls, for a report that must not be lost without a
// word: a stream's failure says nothing of why, this one keeps the code of the first write that
// failed.
#pragma once

#include <array>
#include <streambuf>
#include <string>

namespace zelta {

class StandardOutput : public std::streambuf {
 public:
  StandardOutput();
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  // 0 while everything handed over has been written; else the code of the first write that failed
  // (61, kDiskFull, for a full disk). Nothing is written after it.
  int failure() const { return failure_; }
  // The host's words for that failure.
  const std::string& failure_text() const { return failure_text_; }

 protected:
  int_type overflow(int_type byte) override;
  int sync() override;

 private:
  bool WriteOut();

  std::array<char, 4096> buffer_{};
  int failure_ = 0;
  std::string failure_text_;
};

}  // namespace zelta
