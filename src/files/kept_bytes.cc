#include "files/kept_bytes.h"

#include <vector>

#include "base/paths.h"
#include "files/staged_file.h"
#include "host/system_error.h"

namespace zelta {

namespace {

// Blocks as large as the search for a file's data end uses keep the copy to few calls.
constexpr size_t kCopyBlockSize = 64 * 1024;

// Copies from `from`, starting at `offset`, to the end of `to`, in blocks.
void CopyToEnd(FileSystem& fs, int from, int64_t offset, int to) {
  std::vector<char> block(kCopyBlockSize);
  for (;;) {
    size_t got = fs.Read(from, offset, block.data(), block.size());
    if (got == 0) return;
    if (fs.Write(to, block.data(), got) < got) throw PartWriteError();
    offset += static_cast<int64_t>(got);
  }
}

}  // namespace

KeptBytes::KeptBytes(GuardedFileSystem& fs, const std::string& host_name, int64_t offset)
    : fs_(fs) {
  handle_ = CreateOwnFile(fs_, LastComponent(host_name), hidden_name_);
  try {
    fs_.WithReader(host_name, [&](int reader) { CopyToEnd(fs_, reader, offset, handle_); });
  } catch (...) {
    Discard();
    throw;
  }
}

KeptBytes::~KeptBytes() { Discard(); }

void KeptBytes::AppendTo(FileSystem& host, int handle) const {
  CopyToEnd(host, handle_, 0, handle);
}

void KeptBytes::Discard() {
  if (handle_ >= 0) fs_.CloseQuietly(handle_);
  handle_ = -1;
  if (!hidden_name_.empty()) fs_.RemoveQuietly(hidden_name_);
  hidden_name_.clear();
}

}  // namespace zelta
