#include "support/channels.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "support/file_names.h"

namespace zelta {

namespace {

constexpr char kCarriageReturn = 0x0D;
constexpr char kLineFeed = 0x0A;
constexpr int kTemporaryAttempts = 100;

// A hidden name in the target's directory: the rename at the commit then stays on one file system,
// and a search for the target's own name never meets it.
std::string TemporaryName(const std::string& host_name, int attempt) {
  size_t slash = host_name.rfind('/');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::string suffix = ".zelta-" + std::to_string(attempt);
  std::string last = host_name.substr(start, kMaxFileName - 1 - suffix.size());
  return host_name.substr(0, start) + "." + last + suffix;
}

// The length of the file on `reader` without the run of end marks it ends with, read backwards a
// block at a time.
int64_t LengthBeforeEndMarks(SystemCalls& calls, int reader, int64_t length) {
  std::array<char, kBlockSize> block;
  int64_t end = length;
  while (end > 0) {
    int64_t start = std::max<int64_t>(0, end - kBlockSize);
    size_t wanted = static_cast<size_t>(end - start);
    size_t got =
        calls.Make([&](FileSystem& fs) { return fs.Read(reader, start, block.data(), wanted); });
    // A file that shrank meanwhile is left as it is.
    if (got < wanted) return length;
    for (size_t i = wanted; i > 0; --i) {
      if (block[i - 1] != kEndMark) return start + static_cast<int64_t>(i);
    }
    end = start;
  }
  return 0;
}

// The first carriage return or end mark in [begin, limit), or limit.
const char* NextLineByte(const char* begin, const char* limit) {
  size_t size = static_cast<size_t>(limit - begin);
  const void* carriage_return = std::memchr(begin, kCarriageReturn, size);
  if (carriage_return != nullptr)
    size = static_cast<size_t>(static_cast<const char*>(carriage_return) - begin);
  const void* end_mark = std::memchr(begin, kEndMark, size);
  if (end_mark != nullptr) return static_cast<const char*>(end_mark);
  return begin + size;
}

}  // namespace

Channels::~Channels() { CloseAll(); }

std::vector<TextChannel>::iterator Channels::Locate(int number) {
  return std::find_if(table_.begin(), table_.end(),
                      [number](const TextChannel& c) { return c.number == number; });
}

bool Channels::IsOpen(int number) { return Locate(number) != table_.end(); }

const std::string& Channels::HostName(int number) { return Find(number).host_name; }

TextChannel& Channels::Find(int number) {
  auto found = Locate(number);
  if (found == table_.end()) throw RunError(kBadChannelMode);
  return *found;
}

void Channels::CheckOpenable(int number, std::string_view name) {
  if (name.empty()) throw RunError(kBadFileName);
  if (IsOpen(number)) throw RunError(kChannelAlreadyOpen);
}

TextChannel& Channels::FindInput(int number) {
  TextChannel& channel = Find(number);
  if (channel.mode != OpenMode::kInput) throw RunError(kBadChannelMode);
  return channel;
}

TextChannel& Channels::FindOutput(int number) {
  TextChannel& channel = Find(number);
  if (channel.mode == OpenMode::kInput) throw RunError(kBadChannelMode);
  return channel;
}

int Channels::OpenInput(std::string_view name, std::string& host_name) {
  // The selection and configuration files are opened at every host, region and zone line: the
  // upper-case spelling is opened straight away, and the directory is searched for another
  // spelling only when that one is missing.
  host_name = ResolveDirectoryPart(calls_, name);
  auto open = [&] {
    return calls_.Make([&](FileSystem& fs) { return fs.Open(host_name, OpenFor::kReading); });
  };
  try {
    return open();
  } catch (const RunError& error) {
    if (error.code() != kFileNotFound) throw;
    std::optional<std::string> match =
        MatchInAnyCase(calls_, DirectoryOf(host_name), LastComponent(host_name));
    if (!match) throw;
    host_name = PathIn(DirectoryOf(host_name), *match);
  }
  return open();
}

int Channels::OpenForWriting(const std::string& host_name, OpenMode mode) {
  auto open = [&](OpenFor how) {
    return calls_.Make([&](FileSystem& fs) { return fs.Open(host_name, how); });
  };
  if (mode == OpenMode::kOutput) return open(OpenFor::kReplacing);
  try {
    return open(OpenFor::kAppending);
  } catch (const RunError& error) {
    // Appending to a missing file makes it.
    if (error.code() != kFileNotFound) throw;
    return open(OpenFor::kReplacing);
  }
}

void Channels::OpenChannel(int number, std::string_view name, OpenMode mode) {
  CheckOpenable(number, name);
  TextChannel channel;
  channel.number = number;
  channel.mode = mode;
  if (mode == OpenMode::kInput) {
    channel.handle = OpenInput(name, channel.host_name);
    try {
      ReadBlock(channel);
    } catch (...) {
      CloseQuietly(channel.handle);
      throw;
    }
  } else {
    channel.host_name = ResolveName(calls_, name);
    channel.handle = OpenForWriting(channel.host_name, mode);
  }
  table_.push_back(std::move(channel));
}

void Channels::ReadBlock(TextChannel& channel) {
  size_t got = calls_.Make([&](FileSystem& fs) {
    return fs.Read(channel.handle, channel.bytes_read, channel.block.data(), kBlockSize);
  });
  channel.bytes_read += static_cast<int64_t>(got);
  channel.block_bytes = static_cast<int>(got);
  if (got < static_cast<size_t>(kBlockSize)) channel.block[channel.block_bytes++] = kEndMark;
  channel.next = 0;
}

char Channels::PeekByte(TextChannel& channel) {
  if (channel.next >= channel.block_bytes) ReadBlock(channel);
  return channel.block[channel.next];
}

Text Channels::ReadLine(int number) {
  TextChannel& channel = FindInput(number);
  Text line;
  line.reserve(kMaxLineLength);
  bool after_line_feed = channel.piece_after_line_feed;
  channel.piece_after_line_feed = false;
  for (;;) {
    if (channel.next >= channel.block_bytes) ReadBlock(channel);
    // Ordinary bytes are taken a run at a time, up to the next carriage return or end mark.
    const char* begin = channel.block.data() + channel.next;
    const char* end = channel.block.data() + channel.block_bytes;
    size_t room = kMaxLineLength - line.size();
    const char* stop = NextLineByte(begin, std::min(end, begin + room));
    if (stop != begin) {
      line.append(begin, stop);
      channel.next += static_cast<int>(stop - begin);
      after_line_feed = line.back() == kLineFeed;
    }
    if (line.size() == static_cast<size_t>(kMaxLineLength)) {
      if (EndsAtTheCut(channel, after_line_feed)) return line;
      break;
    }
    if (stop == end) continue;
    if (*stop == kEndMark) {
      if (line.empty()) throw RunError(kInputPastEnd);
      return line;
    }
    ++channel.next;
    if (!after_line_feed) break;
    // A carriage return right after a line feed is data; a line it fills is cut at the next turn.
    line.push_back(kCarriageReturn);
    after_line_feed = false;
  }
  while (PeekByte(channel) == kLineFeed) ++channel.next;
  return line;
}

bool Channels::EndsAtTheCut(TextChannel& channel, bool after_line_feed) {
  // A line of exactly 255 bytes keeps its own line end; a longer one goes on, unchanged, as the
  // next piece.
  if (PeekByte(channel) != kCarriageReturn || after_line_feed) {
    channel.piece_after_line_feed = after_line_feed;
    return true;
  }
  ++channel.next;
  return false;
}

bool Channels::AtEnd(int number) {
  TextChannel& channel = FindInput(number);
  // Opening reads the first block and every ReadLine ends with a look at the byte after its line,
  // so a byte to deliver is always in hand: AtEnd reads nothing.
  return channel.block[channel.next] == kEndMark;
}

void Channels::WriteBytes(TextChannel& channel, std::string_view bytes) {
  if (bytes.empty()) return;
  size_t taken = calls_.Make(
      [&](FileSystem& fs) { return fs.Write(channel.handle, bytes.data(), bytes.size()); });
  if (taken < bytes.size()) throw RunError(kDiskFull);
}

void Channels::WriteText(int number, std::string_view text) {
  WriteBytes(FindOutput(number), text);
}

void Channels::WriteLine(int number, std::string_view text) {
  TextChannel& channel = FindOutput(number);
  WriteBytes(channel, text);
  WriteBytes(channel, "\r\n");
}

void Channels::CloseChannel(int number) {
  auto found = Locate(number);
  if (found == table_.end()) return;
  int handle = found->handle;
  std::string temporary_name = found->temporary_name;
  table_.erase(found);
  try {
    calls_.MakeOnce([&](FileSystem& fs) { fs.Close(handle); });
  } catch (...) {
    RemoveQuietly(temporary_name);
    throw;
  }
  RemoveQuietly(temporary_name);
}

void Channels::CloseQuietly(int handle) {
  try {
    calls_.fs().Close(handle);
  } catch (const RunError&) {
    // The failure that is on its way, or the end of the run, is what the operator must see.
  }
}

void Channels::CloseAll() {
  std::vector<TextChannel> open = std::move(table_);
  table_.clear();
  for (const TextChannel& channel : open) {
    CloseQuietly(channel.handle);
    RemoveQuietly(channel.temporary_name);
  }
}

void Channels::RemoveQuietly(const std::string& temporary_name) {
  if (temporary_name.empty()) return;
  try {
    calls_.fs().Remove(temporary_name);
  } catch (const RunError&) {
    // A disk that refuses even this has already given the run its failure.
  }
}

void Channels::ProbeForOutput(const std::string& host_name) {
  EntryKind kind = calls_.Make([&](FileSystem& fs) { return fs.Kind(host_name); });
  if (kind == EntryKind::kMissing) return;
  int handle = calls_.Make([&](FileSystem& fs) { return fs.Open(host_name, OpenFor::kAppending); });
  calls_.MakeOnce([&](FileSystem& fs) { fs.Close(handle); });
}

std::string Channels::FreeTemporaryName(const std::string& host_name) {
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string candidate = TemporaryName(host_name, attempt);
    // A run that was killed may have left its temporary file behind; the next name is taken then.
    if (calls_.Make([&](FileSystem& fs) { return fs.Kind(candidate); }) == EntryKind::kMissing) {
      return candidate;
    }
  }
  throw RunError(kAccessDenied);
}

void Channels::CreateTemporary(TextChannel& channel) {
  channel.staged = true;
  std::optional<int> unnamed =
      calls_.Make([&](FileSystem& fs) { return fs.OpenUnnamed(DirectoryOf(channel.host_name)); });
  if (unnamed) {
    channel.handle = *unnamed;
    return;
  }
  std::string candidate = FreeTemporaryName(channel.host_name);
  channel.handle =
      calls_.Make([&](FileSystem& fs) { return fs.Open(candidate, OpenFor::kCreatingExclusive); });
  channel.temporary_name = candidate;
}

void Channels::LinkUnnamed(TextChannel& channel) {
  std::string name = channel.host_name;
  if (calls_.Make([&](FileSystem& fs) { return fs.Kind(name); }) != EntryKind::kMissing) {
    name = FreeTemporaryName(channel.host_name);
  }
  calls_.Make([&](FileSystem& fs) { fs.LinkUnnamed(channel.handle, name); });
  if (name != channel.host_name) channel.temporary_name = name;
}

void Channels::OpenChannelStaged(int number, std::string_view name) {
  CheckOpenable(number, name);
  TextChannel channel;
  channel.number = number;
  channel.mode = OpenMode::kOutput;
  channel.host_name = ResolveName(calls_, name);
  ProbeForOutput(channel.host_name);
  CreateTemporary(channel);
  try {
    table_.push_back(std::move(channel));
  } catch (...) {
    CloseQuietly(channel.handle);
    RemoveQuietly(channel.temporary_name);
    throw;
  }
}

void Channels::CommitChannel(int number) {
  auto found = Locate(number);
  if (found == table_.end() || !found->staged) throw RunError(kBadChannelMode);
  // An unnamed file is named while its channel is still open: a failure here leaves it unnamed,
  // and closing it at the end of the run makes it vanish.
  if (found->temporary_name.empty()) LinkUnnamed(*found);
  int handle = found->handle;
  std::string temporary_name = found->temporary_name;
  std::string host_name = found->host_name;
  table_.erase(found);
  try {
    calls_.MakeOnce([&](FileSystem& fs) { fs.Close(handle); });
    if (!temporary_name.empty()) {
      calls_.Make([&](FileSystem& fs) { fs.RenameReplacing(temporary_name, host_name); });
    }
  } catch (...) {
    RemoveQuietly(temporary_name);
    throw;
  }
}

bool Channels::SameFile(int number_a, int number_b) {
  auto identify = [this](int handle) {
    return calls_.Make([&](FileSystem& fs) { return fs.Identify(handle); });
  };
  int handle_a = Find(number_a).handle;
  int handle_b = Find(number_b).handle;
  return identify(handle_a) == identify(handle_b);
}

bool Channels::NamesOpenFile(int number, std::string_view name) {
  int open_handle = Find(number).handle;
  std::string host_name = ResolveName(calls_, name);
  // Looked at by its path: opening it could wait on a FIFO or be refused to a write-only file.
  std::optional<FileIdentity> named =
      calls_.Make([&](FileSystem& fs) { return fs.IdentifyPath(host_name); });
  return named && *named == calls_.Make([&](FileSystem& fs) { return fs.Identify(open_handle); });
}

bool Channels::CutTrailingEndMarks(int number) {
  TextChannel& channel = FindOutput(number);
  int handle = channel.handle;
  int64_t length = calls_.Make([&](FileSystem& fs) { return fs.Length(handle); });
  if (length == 0) return false;
  // The channel's own handle only writes; a second one reads the file's end.
  int reader =
      calls_.Make([&](FileSystem& fs) { return fs.Open(channel.host_name, OpenFor::kReading); });
  int64_t kept;
  try {
    kept = LengthBeforeEndMarks(calls_, reader, length);
  } catch (...) {
    CloseQuietly(reader);
    throw;
  }
  calls_.MakeOnce([&](FileSystem& fs) { fs.Close(reader); });
  if (kept == length) return false;
  calls_.Make([&](FileSystem& fs) { fs.Truncate(handle, kept); });
  return true;
}

}  // namespace zelta
