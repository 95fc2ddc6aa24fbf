/*
 * Splits runs of bytes into lines with a state machine that carries over from one run to the next,
 * so a line or its end may be cut anywhere between two calls. Take picks the state change from the
 * byte at hand and leaves stretches of plain text to TakeText; Complete reports the line and
 * resets the state for the next one. A line end is reported only when the byte after it turns up.
 */
#include "files/line_splitter.h"

#include <algorithm>
#include <cstring>

namespace zelta {

namespace {

constexpr char kCarriageReturn = 0x0D;
constexpr char kLineFeed = 0x0A;

// The first carriage return, line feed or end mark in [begin, limit), or limit.
const char* NextLineByte(const char* begin, const char* limit) {
  const char* stop = limit;
  // Each hit becomes the limit of the next search, so the nearest one wins: in "ab", line feed,
  // carriage return, the first search stops at 3 and the second at 2.
  for (char wanted : {kCarriageReturn, kLineFeed, kEndMark}) {
    const void* found = std::memchr(begin, wanted, static_cast<size_t>(stop - begin));
    if (found != nullptr) stop = static_cast<const char*>(found);
  }
  return stop;
}

}  // namespace

LineSplitter::Step LineSplitter::Complete(size_t used, LineEnd line_end) {
  line_end_ = line_end;
  state_ = State::kStart;
  taken_ = 0;
  line_feeds_ = 0;
  return {Outcome::kLine, used};
}

LineEnd LineSplitter::EndSoFar() const {
  switch (state_) {
    case State::kCarriageReturn:
      return line_feeds_ == 1 ? LineEnd::kCrLf : LineEnd::kOther;
    case State::kLineFeed:
      return LineEnd::kOther;
    default:
      return LineEnd::kNone;
  }
}

size_t LineSplitter::TakeText(std::string_view bytes, Text& line) {
  size_t room = static_cast<size_t>(kMaxLineLength) - taken_;
  const char* begin = bytes.data();
  const char* stop = NextLineByte(begin, begin + std::min(room, bytes.size()));
  size_t count = static_cast<size_t>(stop - begin);
  line.append(begin, count);
  taken_ += count;
  if (taken_ == static_cast<size_t>(kMaxLineLength)) {
    state_ = State::kFull;
  } else if (count > 0) {
    state_ = State::kText;
  }
  return count;
}

LineSplitter::Step LineSplitter::Take(std::string_view bytes, Text& line) {
  size_t used = 0;
  while (used < bytes.size()) {
    char byte = bytes[used];
    if (byte == kEndMark) {
      // An end mark that ends a line is left in place, so the next call meets it in kStart and
      // reports the end of the data.
      if (state_ == State::kStart) return {Outcome::kDataEnd, used};
      return Complete(used, EndSoFar());
    }
    switch (state_) {
      case State::kStart:
      case State::kText:
      case State::kFull:
        if (byte == kCarriageReturn) {
          state_ = State::kCarriageReturn;
          ++used;
        } else if (byte == kLineFeed) {
          state_ = State::kLineFeed;
          ++used;
        } else if (state_ == State::kFull) {
          // The piece is full and the line goes on: the rest is the next piece, unchanged.
          return Complete(used, LineEnd::kNone);
        } else {
          // The byte here is ordinary and the piece has room, so at least one byte is taken and
          // the loop moves on.
          used += TakeText(bytes.substr(used), line);
        }
        break;
      case State::kCarriageReturn:
        if (byte != kLineFeed) return Complete(used, EndSoFar());
        ++line_feeds_;
        ++used;
        break;
      case State::kLineFeed:
        return Complete(used, EndSoFar());
    }
  }
  return {Outcome::kMore, used};
}

}  // namespace zelta
