#include "nodelist/list_crc.h"

#include <cstdio>
#include <string>

#include "base/crc16.h"
#include "files/channels.h"
#include "files/name_resolver.h"

namespace zelta {

namespace {

constexpr size_t kCrcDigits = 5;
constexpr char kLineFeed = 0x0A;
constexpr size_t kReadSize = 64 * 1024;

std::string_view TrimBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::optional<int> StatedCrc(std::string_view first_line) {
  size_t colon = first_line.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view digits = TrimBlanks(first_line.substr(colon + 1));
  if (digits.empty() || digits.size() > kCrcDigits) return std::nullopt;
  int value = 0;
  for (char digit : digits) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value = value * 10 + (digit - '0');
  }
  return value;
}

Text FiveDigits(int crc) {
  char text[16];
  std::snprintf(text, sizeof text, "%05d", crc);
  return text;
}

namespace {

// Takes a list's bytes in order and works out both CRCs of what follows its first line. Line ends
// are the channels': a carriage return with the line feeds after it, or a line feed alone.
class ListScan {
 public:
  void Take(std::string_view bytes) {
    while (!bytes.empty()) {
      size_t run = std::min(bytes.find_first_of("\r\n"), bytes.size());
      if (run > 0) TakeOrdinary(bytes.substr(0, run));
      if (run == bytes.size()) return;
      TakeLineEndByte(bytes[run]);
      bytes.remove_prefix(run + 1);
    }
  }

  ListCrc Finish() {
    EndCarriageReturn();
    result_.stated = StatedCrc(result_.first_line);
    result_.computed = as_is_.value();
    result_.with_cr_lf = with_cr_lf_.value();
    return result_;
  }

 private:
  void TakeOrdinary(std::string_view bytes) {
    EndCarriageReturn();
    if (!first_line_ended_) {
      size_t room = kMaxLineLength - result_.first_line.size();
      result_.first_line.append(bytes.substr(0, std::min(room, bytes.size())));
      return;
    }
    body_started_ = true;
    as_is_.Add(bytes);
    with_cr_lf_.Add(bytes);
  }

  void TakeLineEndByte(char byte) {
    if (byte == kLineFeed && after_carriage_return_) {
      // The first line feed makes the line end CR LF; the ones after it belong to no line.
      if (line_feeds_++ > 0) result_.cr_lf = false;
      if (body_started_) as_is_.Add("\n");
      return;
    }
    EndCarriageReturn();
    if (first_line_ended_) {
      body_started_ = true;
      as_is_.Add(std::string_view(&byte, 1));
      with_cr_lf_.Add("\r\n");
    }
    first_line_ended_ = true;
    if (byte == kLineFeed) {
      result_.cr_lf = false;
      return;
    }
    after_carriage_return_ = true;
    line_feeds_ = 0;
  }

  // A carriage return that no line feed followed is no CR LF.
  void EndCarriageReturn() {
    if (after_carriage_return_ && line_feeds_ == 0) result_.cr_lf = false;
    after_carriage_return_ = false;
  }

  ListCrc result_;
  Crc16 as_is_;
  Crc16 with_cr_lf_;
  bool first_line_ended_ = false;
  // The line feeds after the first line's carriage return end it; line 2 begins after them.
  bool body_started_ = false;
  bool after_carriage_return_ = false;
  int line_feeds_ = 0;
};

ListCrc ScanOpenList(GuardedFileSystem& fs, int handle) {
  ListScan scan;
  std::string block(kReadSize, '\0');
  for (int64_t offset = 0;;) {
    size_t got = fs.Read(handle, offset, block.data(), kReadSize);
    offset += static_cast<int64_t>(got);
    std::string_view data(block.data(), got);
    size_t end_mark = data.find(kEndMark);
    scan.Take(data.substr(0, end_mark));
    if (end_mark != std::string_view::npos || got < kReadSize) return scan.Finish();
  }
}

}  // namespace

ListCrc CheckListFile(GuardedFileSystem& fs, std::string_view name) {
  return NamingFile(name, [&] {
    return fs.WithReader(fs.names().Resolve(name),
                         [&](int handle) { return ScanOpenList(fs, handle); });
  });
}

}  // namespace zelta
