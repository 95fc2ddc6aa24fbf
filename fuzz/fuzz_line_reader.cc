// Bytes of a file -> lines -> AtEnd. Every byte before the first end mark is delivered exactly
// once, in order, either inside a line or as part of a line end; AtEnd tells exactly whether the
// next ReadLine would fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "helpers/memory_file_system.h"
#include "support/channels.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The line rules one byte at a time, as plainly as they can be written: the reader, which takes
// bytes a run at a time, must give exactly these lines.
std::vector<std::string> ReferenceLines(const std::string& readable) {
  std::vector<std::string> lines;
  size_t at = 0;
  bool after_line_feed = false;  // carried into the next piece of a cut line
  while (at < readable.size()) {
    std::string line;
    bool line_end = false;
    while (at < readable.size()) {
      char byte = readable[at];
      if (byte == '\r' && !after_line_feed) {
        ++at;
        line_end = true;
        break;
      }
      ++at;
      line.push_back(byte);
      after_line_feed = byte == '\n';
      if (line.size() == static_cast<size_t>(zelta::kMaxLineLength)) {
        if (at < readable.size() && readable[at] == '\r' && !after_line_feed) {
          ++at;
          line_end = true;
        }
        break;
      }
    }
    if (line_end) {
      after_line_feed = false;
      while (at < readable.size() && readable[at] == '\n') ++at;
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zelta::testing::MemoryFileSystem fs;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  fs.files["LIST"] = bytes;
  std::string readable = bytes.substr(0, bytes.find(zelta::kEndMark));
  zelta::GuardedFileSystem guarded(fs);
  zelta::Channels channels(guarded);
  channels.OpenChannel(1, "list", zelta::OpenMode::kInput);

  std::vector<std::string> expected = ReferenceLines(readable);
  size_t count = 0;
  size_t at = 0;
  while (!channels.AtEnd(1)) {
    std::string line = channels.ReadLine(1);
    Check(count < expected.size() && line == expected[count++]);
    Check(line.size() <= static_cast<size_t>(zelta::kMaxLineLength));
    Check(readable.compare(at, line.size(), line) == 0);
    at += line.size();
    bool cut = line.size() == static_cast<size_t>(zelta::kMaxLineLength);
    // A CR behind a cut that fell after a line feed is data of the next piece, as inside a line.
    bool continues_after_line_feed = cut && line.back() == '\n';
    if (at < readable.size() && readable[at] == '\r' && !continues_after_line_feed) {
      ++at;
      while (at < readable.size() && readable[at] == '\n') ++at;
    } else {
      // Without a line end the line was cut at 255 bytes or the data ended.
      Check(cut || at == readable.size());
    }
  }
  Check(at == readable.size());
  Check(count == expected.size());
  try {
    channels.ReadLine(1);
    Check(false);
  } catch (const zelta::RunError& error) {
    Check(error.code() == zelta::kInputPastEnd);
  }
  channels.CloseAll();
  Check(fs.open_handles() == 0);
  return 0;
}
