// Bytes of a file -> lines -> AtEnd. Every byte before the first end mark is delivered exactly once,
// in order, either inside a line or as part of a line end; AtEnd tells exactly whether the next
// ReadLine would fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "helpers/memory_file_system.h"
#include "support/channels.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zelta::testing::MemoryFileSystem fs;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  fs.files["LIST"] = bytes;
  std::string readable = bytes.substr(0, bytes.find(zelta::kEndMark));
  zelta::SystemCalls calls(fs);
  zelta::Channels channels(calls);
  channels.OpenChannel(1, "list", zelta::OpenMode::kInput);

  size_t at = 0;
  while (!channels.AtEnd(1)) {
    std::string line = channels.ReadLine(1);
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
