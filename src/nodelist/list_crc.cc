/*
 * Reads a list block by block into a scan that splits it into lines and feeds two running CRCs,
 * one of the bytes as they stand and one with uniform line ends. The first line stays out of both
 * and is kept as text, from which the stated number is parsed at the end. A scan serves one list:
 * its blocks go in by file order, then Finish is called once.
 */
#include "nodelist/list_crc.h"

#include <cstdio>
#include <string>

#include "base/crc16.h"
#include "files/line_splitter.h"
#include "files/name_resolver.h"

namespace zelta {

namespace {

constexpr size_t kCrcDigits = 5;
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
  // The limit on digits keeps the sum below within an int. A number above 65535, such as 99999, is
  // still returned.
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

ListCrc ScanOpenList(GuardedFileSystem& fs, int handle) {
  ListScan scan;
  std::string block(kReadSize, '\0');
  for (int64_t offset = 0;;) {
    size_t got = fs.Read(handle, offset, block.data(), kReadSize);
    offset += static_cast<int64_t>(got);
    // Take runs before the size is looked at, so a short last block is scanned too. A file of
    // exactly 64 KiB without an end mark needs a second read, which gets 0 bytes.
    if (scan.Take(std::string_view(block.data(), got)) || got < kReadSize) return scan.Finish();
  }
}

}  // namespace

bool ListScan::Take(std::string_view bytes) {
  for (;;) {
    LineSplitter::Step step = lines_.Take(bytes, line_);
    // The bytes of a step belong to the line it completes, or goes on with: the first line's
    // bytes, line end and all, are no part of the body.
    if (first_line_ended_) as_is_.Add(bytes.substr(0, step.used));
    bytes.remove_prefix(step.used);
    if (step.outcome == LineSplitter::Outcome::kMore) return false;
    if (step.outcome == LineSplitter::Outcome::kDataEnd) return true;
    TakeLine(lines_.line_end());
  }
}

ListCrc ListScan::Finish() {
  // This must come before the first line is parsed: in a file of one line without a line end, only
  // this call completes that line.
  Take(std::string_view(&kEndMark, 1));
  result_.stated = StatedCrc(result_.first_line);
  result_.computed = as_is_.value();
  result_.with_cr_lf = with_cr_lf_.value();
  return result_;
}

void ListScan::TakeLine(LineEnd line_end) {
  ++result_.lines;
  if (line_end == LineEnd::kOther) result_.cr_lf = false;
  if (!first_line_ended_) {
    first_line_ended_ = true;
    result_.first_line = line_;
  } else {
    with_cr_lf_.Add(line_);
    if (line_end != LineEnd::kNone) with_cr_lf_.Add("\r\n");
  }
  // A line may span several calls of Take, so its text is cleared only here, once it is complete.
  line_.clear();
}

ListCrc CheckListFile(GuardedFileSystem& fs, std::string_view name) {
  return NamingFile(name, [&] {
    return fs.WithReader(fs.names().Resolve(name),
                         [&](int handle) { return ScanOpenList(fs, handle); });
  });
}

}  // namespace zelta
