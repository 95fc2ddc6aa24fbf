#include "support/channels.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "support/file_names.h"

namespace zelta {

namespace {

constexpr char kCarriageReturn = 0x0D;
constexpr char kLineFeed = 0x0A;
// The length of the file on `reader` without the run of end marks it ends with, read backwards a
// block at a time.
int64_t LengthBeforeEndMarks(FileSystem& fs, int reader, int64_t length) {
  std::array<char, kBlockSize> block;
  int64_t end = length;
  while (end > 0) {
    int64_t start = std::max<int64_t>(0, end - kBlockSize);
    size_t wanted = static_cast<size_t>(end - start);
    size_t got = fs.Read(reader, start, block.data(), wanted);
    // A file that shrank meanwhile is left as it is.
    if (got < wanted) return length;
    for (size_t i = wanted; i > 0; --i) {
      if (block[i - 1] != kEndMark) return start + static_cast<int64_t>(i);
    }
    end = start;
  }
  return 0;
}

// The first carriage return, line feed or end mark in [begin, limit), or limit.
const char* NextLineByte(const char* begin, const char* limit) {
  const char* stop = limit;
  for (char wanted : {kCarriageReturn, kLineFeed, kEndMark}) {
    const void* found = std::memchr(begin, wanted, static_cast<size_t>(stop - begin));
    if (found != nullptr) stop = static_cast<const char*>(found);
  }
  return stop;
}

}  // namespace

Channels::~Channels() { CloseAll(); }

std::vector<TextChannel>::iterator Channels::Locate(int number) {
  return std::find_if(table_.begin(), table_.end(),
                      [number](const TextChannel& c) { return c.number == number; });
}

bool Channels::IsOpen(int number) { return Locate(number) != table_.end(); }

void Channels::NameFileAs(int number, std::string_view name) { Find(number).name = name; }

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
  host_name = ResolveDirectoryPart(fs_, name);
  try {
    return fs_.Open(host_name, OpenFor::kReading);
  } catch (const RunError& error) {
    if (error.code() != kFileNotFound) throw;
    std::optional<std::string> match =
        MatchInAnyCase(fs_, DirectoryOf(host_name), LastComponent(host_name));
    if (!match) throw;
    host_name = PathIn(DirectoryOf(host_name), *match);
  }
  return fs_.Open(host_name, OpenFor::kReading);
}

int Channels::OpenForWriting(const std::string& host_name, OpenMode mode) {
  if (mode == OpenMode::kOutput) return fs_.Open(host_name, OpenFor::kReplacing);
  try {
    return fs_.Open(host_name, OpenFor::kAppending);
  } catch (const RunError& error) {
    // Appending to a missing file makes it.
    if (error.code() != kFileNotFound) throw;
    return fs_.Open(host_name, OpenFor::kReplacing);
  }
}

void Channels::OpenChannel(int number, std::string_view name, OpenMode mode) {
  CheckOpenable(number, name);
  TextChannel channel;
  channel.number = number;
  channel.mode = mode;
  channel.name = name;
  if (mode == OpenMode::kInput) {
    channel.handle = NamingFile(name, [&] { return OpenInput(name, channel.host_name); });
    try {
      ReadBlock(channel);
    } catch (...) {
      CloseQuietly(channel);
      throw;
    }
  } else {
    NamingFile(name, [&] {
      channel.host_name = ResolveName(fs_, name);
      channel.handle = OpenForWriting(channel.host_name, mode);
    });
  }
  table_.push_back(std::move(channel));
}

void Channels::ReadBlock(TextChannel& channel) {
  size_t got = NamingFile(channel.name, [&] {
    return fs_.Read(channel.handle, channel.bytes_read, channel.block.data(), kBlockSize);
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
  for (;;) {
    if (channel.next >= channel.block_bytes) ReadBlock(channel);
    // Ordinary bytes are taken a run at a time, up to the next line end or end mark.
    const char* begin = channel.block.data() + channel.next;
    const char* end = channel.block.data() + channel.block_bytes;
    size_t room = kMaxLineLength - line.size();
    const char* stop = NextLineByte(begin, std::min(end, begin + room));
    line.append(begin, stop);
    channel.next += static_cast<int>(stop - begin);
    if (line.size() == static_cast<size_t>(kMaxLineLength)) {
      // A line of exactly 255 bytes keeps its own line end; a longer one goes on, unchanged, as
      // the next piece.
      char following = PeekByte(channel);
      if (following == kCarriageReturn || following == kLineFeed) PassLineEnd(channel);
      return line;
    }
    if (stop == end) continue;
    if (*stop == kEndMark) {
      if (line.empty()) throw RunError::OnFile(kInputPastEnd, channel.name);
      return line;
    }
    PassLineEnd(channel);
    return line;
  }
}

void Channels::PassLineEnd(TextChannel& channel) {
  // A carriage return takes every line feed after it along; after a line feed nothing is skipped,
  // so LF LF is a line and an empty one. Either way the byte after the line end is then in hand.
  if (channel.block[channel.next++] == kCarriageReturn) {
    while (PeekByte(channel) == kLineFeed) ++channel.next;
  } else {
    PeekByte(channel);
  }
}

bool Channels::AtEnd(int number) {
  TextChannel& channel = FindInput(number);
  // Opening reads the first block and every ReadLine ends with a look at the byte after its line,
  // so a byte to deliver is always in hand: AtEnd reads nothing.
  return channel.block[channel.next] == kEndMark;
}

void Channels::WriteBytes(TextChannel& channel, std::string_view bytes) {
  if (bytes.empty()) return;
  size_t taken = NamingFile(channel.name,
                            [&] { return fs_.Write(channel.handle, bytes.data(), bytes.size()); });
  if (taken < bytes.size()) throw RunError::OnFile(kDiskFull, channel.name);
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
  TextChannel channel = std::move(*found);
  table_.erase(found);
  NamingFile(channel.name, [&] {
    if (channel.staged) {
      channel.staged->Close();
    } else {
      fs_.Close(channel.handle);
    }
  });
}

void Channels::CloseQuietly(TextChannel& channel) {
  if (channel.staged) {
    channel.staged->Discard();
    return;
  }
  fs_.CloseQuietly(channel.handle);
}

void Channels::CloseAll() {
  std::vector<TextChannel> open = std::move(table_);
  table_.clear();
  for (TextChannel& channel : open) CloseQuietly(channel);
}

void Channels::OpenChannelStaged(int number, std::string_view name) {
  CheckOpenable(number, name);
  TextChannel channel;
  channel.number = number;
  channel.mode = OpenMode::kOutput;
  channel.name = name;
  NamingFile(name, [&] {
    channel.host_name = ResolveName(fs_, name);
    channel.staged = std::make_unique<StagedFile>(fs_, channel.host_name);
  });
  channel.handle = channel.staged->handle();
  table_.push_back(std::move(channel));
}

void Channels::CommitChannel(int number) {
  auto found = Locate(number);
  if (found == table_.end() || !found->staged) throw RunError(kBadChannelMode);
  // A failure leaves the channel in the table, and closing it at the end of the run discards what
  // is left of its file.
  NamingFile(found->name, [&] { found->staged->Commit(); });
  table_.erase(Locate(number));
}

FileIdentity Channels::IdentityOf(TextChannel& channel) {
  return NamingFile(channel.name, [&] { return fs_.Identify(channel.handle); });
}

bool Channels::SameFile(int number_a, int number_b) {
  FileIdentity a = IdentityOf(Find(number_a));
  return a == IdentityOf(Find(number_b));
}

bool Channels::NamesOpenFile(int number, std::string_view name) {
  TextChannel& channel = Find(number);
  // Looked at by its path: opening it could wait on a FIFO or be refused to a write-only file.
  std::optional<FileIdentity> named =
      NamingFile(name, [&] { return fs_.IdentifyPath(ResolveName(fs_, name)); });
  return named && *named == IdentityOf(channel);
}

bool Channels::CutTrailingEndMarks(int number) {
  TextChannel& channel = FindOutput(number);
  return NamingFile(channel.name, [&] { return CutEndMarksOf(channel); });
}

bool Channels::CutEndMarksOf(TextChannel& channel) {
  int handle = channel.handle;
  int64_t length = fs_.Length(handle);
  if (length == 0) return false;
  // The channel's own handle only writes; a second one reads the file's end.
  int reader = fs_.Open(channel.host_name, OpenFor::kReading);
  int64_t kept;
  try {
    kept = LengthBeforeEndMarks(fs_, reader, length);
  } catch (...) {
    fs_.CloseQuietly(reader);
    throw;
  }
  fs_.Close(reader);
  if (kept == length) return false;
  fs_.Truncate(handle, kept);
  return true;
}

}  // namespace zelta
