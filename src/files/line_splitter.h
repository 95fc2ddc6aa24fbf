// The line rules of every file zelta reads, in one place: a line ends at a carriage return, which
// takes the line feeds right after it along, or at a line feed alone, so LF LF is a line and an
// empty one; the byte 0x1A ends the data; a line is read whole up to what a text holds, a longer
// one comes in pieces of that length, no byte lost or repeated, and a line end right after a full
// piece is that piece's, so it makes no empty line. The channels' ReadLine, the CRC of a list
// (read in large blocks) and the search for where a list's data ends all ask it, so they can never
// disagree on where a line ends.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/text.h"

namespace zelta {

inline constexpr int kMaxLineLength = kMaxTextLength;
inline constexpr char kEndMark = 0x1A;

// How a line ended, as its bytes stand in the file.
enum class LineEnd {
  kNone,   // a piece of a longer line, or a last line that the end of the data ended
  kCrLf,   // a carriage return and one line feed, as a nodelist is distributed
  kOther,  // a carriage return alone or with more line feeds, or a line feed alone
};

// Splits the bytes of one file into lines. The bytes come in runs of any size; a line is complete
// only once the byte after it is seen (that byte is not taken), so a reader that has just had a
// line always holds the next byte, and one that asks for the next line starts from it afresh.
class LineSplitter {
 public:
  enum class Outcome {
    kMore,     // every byte of the run was taken and the line goes on: more bytes are wanted
    kLine,     // `line` holds a complete line
    kDataEnd,  // the run's next byte is the end mark and no line was begun: the data has ended
  };
  struct Step {
    Outcome outcome = Outcome::kMore;
    size_t used = 0;  // bytes taken from the front of the run; the end mark is never taken
  };

  // Takes bytes from the front of `bytes` and appends the ones of the line to `line`. After a
  // kLine the next call begins the next line; `line` is not cleared here.
  Step Take(std::string_view bytes, Text& line);
  // The data ended without an end mark (the file's physical end): as if one followed.
  Step TakeDataEnd(Text& line) { return Take(std::string_view(&kEndMark, 1), line); }
  // How the line that the last kLine completed ended.
  LineEnd line_end() const { return line_end_; }

 private:
  enum class State {
    kStart,           // nothing of the line taken yet
    kText,            // bytes taken, no line end yet
    kFull,            // a full piece taken: a line end right after it is its own
    kCarriageReturn,  // the line end began with a carriage return; line feeds are skipped
    kLineFeed,        // the line ended at a line feed alone
  };

  static constexpr char kCarriageReturn = 0x0D;
  static constexpr char kLineFeed = 0x0A;

  // The first carriage return, line feed or end mark in [begin, limit), or limit.
  static const char* NextLineByte(const char* begin, const char* limit);
  Step Complete(size_t used, LineEnd line_end);
  // The line end taken so far: none while the line's text goes on.
  LineEnd EndSoFar() const;
  // Ordinary bytes from `at` on, up to the next line end or end mark, or as many as fill the
  // piece; gives where they stop.
  const char* TakeText(const char* at, const char* end, Text& line);

  State state_ = State::kStart;
  size_t line_feeds_ = 0;  // skipped after the carriage return
  size_t taken_ = 0;       // bytes of the line's text so far
  LineEnd line_end_ = LineEnd::kNone;
};

// Defined here, so that a channel's ReadLine, the inner loop of every pass, takes it in whole.
inline const char* LineSplitter::NextLineByte(const char* begin, const char* limit) {
  const char* at = begin;
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Every byte of a list passes here: sixteen at a time are looked at for all three bytes at
  // once, where a search for each in turn cost three calls a line.
  using Bytes = unsigned char __attribute__((vector_size(16)));
  for (; limit - at >= 16; at += 16) {
    Bytes bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    Bytes hits = (bytes == kCarriageReturn) | (bytes == kLineFeed) | (bytes == kEndMark);
    uint64_t halves[2];
    std::memcpy(halves, &hits, sizeof halves);
    if (halves[0] != 0) return at + __builtin_ctzll(halves[0]) / 8;
    if (halves[1] != 0) return at + 8 + __builtin_ctzll(halves[1]) / 8;
  }
#endif
  for (; at != limit; ++at) {
    if (*at == kCarriageReturn || *at == kLineFeed || *at == kEndMark) return at;
  }
  return limit;
}

inline LineSplitter::Step LineSplitter::Complete(size_t used, LineEnd line_end) {
  line_end_ = line_end;
  state_ = State::kStart;
  taken_ = 0;
  line_feeds_ = 0;
  return {Outcome::kLine, used};
}

inline LineEnd LineSplitter::EndSoFar() const {
  switch (state_) {
    case State::kCarriageReturn:
      return line_feeds_ == 1 ? LineEnd::kCrLf : LineEnd::kOther;
    case State::kLineFeed:
      return LineEnd::kOther;
    default:
      return LineEnd::kNone;
  }
}

inline const char* LineSplitter::TakeText(const char* at, const char* end, Text& line) {
  size_t room = static_cast<size_t>(kMaxLineLength) - taken_;
  const char* stop = NextLineByte(at, at + std::min(room, static_cast<size_t>(end - at)));
  size_t count = static_cast<size_t>(stop - at);
  line.append(at, count);
  taken_ += count;
  if (taken_ == static_cast<size_t>(kMaxLineLength)) {
    state_ = State::kFull;
  } else if (stop != at) {
    state_ = State::kText;
  }
  return stop;
}

// One pass through the line's parts in their order, text, line end, the byte after it, picking up
// where the bytes before left off: a line within one run takes no turn of a loop.
inline LineSplitter::Step LineSplitter::Take(std::string_view bytes, Text& line) {
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const char* at = begin;
  auto used = [&] { return static_cast<size_t>(at - begin); };
  // A read at the file's end can give no bytes at all.
  if (at == end) return {Outcome::kMore, 0};
  if (state_ == State::kStart || state_ == State::kText) {
    at = TakeText(at, end, line);
    if (at == end) return {Outcome::kMore, used()};
  }
  if (state_ == State::kStart || state_ == State::kText || state_ == State::kFull) {
    if (*at == kCarriageReturn) {
      state_ = State::kCarriageReturn;
    } else if (*at == kLineFeed) {
      state_ = State::kLineFeed;
    } else if (*at == kEndMark && state_ == State::kStart) {
      return {Outcome::kDataEnd, used()};
    } else {
      // The end mark ends a line without line end; after a full piece the line goes on, unchanged,
      // as the next piece.
      return Complete(used(), LineEnd::kNone);
    }
    ++at;
  }
  if (state_ == State::kCarriageReturn) {
    for (; at != end && *at == kLineFeed; ++at) ++line_feeds_;
  }
  if (at == end) return {Outcome::kMore, used()};
  return Complete(used(), EndSoFar());
}

}  // namespace zelta
