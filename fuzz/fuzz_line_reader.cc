// Bytes of a file -> lines -> AtEnd. Every byte before the first end mark is delivered exactly
// once, in order, either inside a line or as part of a line end; AtEnd tells exactly whether the
// next ReadLine would fail.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/channels.h"
#include "fuzz_input.h"
#include "helpers/memory_file_system.h"

using zelta::fuzz::Check;

namespace {

// The line rules one byte at a time, as plainly as they can be written: the reader, which takes
// bytes a run at a time, must give exactly these lines.
std::vector<std::string> ReferenceLines(const std::string& readable) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < readable.size()) {
    std::string line;
    char line_end = 0;
    while (at < readable.size()) {
      char byte = readable[at++];
      if (byte == '\r' || byte == '\n') {
        line_end = byte;
        break;
      }
      line.push_back(byte);
      if (line.size() == static_cast<size_t>(zelta::kMaxLineLength)) {
        // A full piece keeps the line end right after it.
        if (at < readable.size() && (readable[at] == '\r' || readable[at] == '\n')) {
          line_end = readable[at++];
        }
        break;
      }
    }
    // A carriage return takes the line feeds after it along; a line feed ends its line alone.
    if (line_end == '\r') {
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
    if (at < readable.size() && (readable[at] == '\r' || readable[at] == '\n')) {
      if (readable[at++] == '\r') {
        while (at < readable.size() && readable[at] == '\n') ++at;
      }
    } else {
      // Without a line end the line was cut at a full piece or the data ended.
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
