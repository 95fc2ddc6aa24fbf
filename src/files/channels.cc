#include "files/channels.h"

#include <algorithm>
#include <optional>

#include "host/system_error.h"

namespace zelta {

namespace {

// Looking for the end of a file's data reads the whole file once; blocks larger than an Input
// channel's keep that to few calls.
constexpr size_t kScanBlockSize = 64 * 1024;

// How a reader of the data ends its last line; kNone for data without bytes. The data's last two
// bytes decide that, whatever stands before them (a full piece's text included), so the splitter
// is given those alone rather than every line of a large list.
LineEnd LastLineEnd(std::string_view last) {
  LineSplitter lines;
  Text line;
  LineEnd line_end = LineEnd::kNone;
  std::string_view data_end(&kEndMark, 1);
  for (std::string_view* run : {&last, &data_end}) {
    for (;;) {
      LineSplitter::Step step = lines.Take(*run, line);
      run->remove_prefix(step.used);
      if (step.outcome != LineSplitter::Outcome::kLine) break;
      line_end = lines.line_end();
    }
  }
  return line_end;
}

// Where the data of the file on `reader` ends: at its first end mark, or at its end.
DataEnd ScanForDataEnd(FileSystem& fs, int reader) {
  std::vector<char> block(kScanBlockSize);
  DataEnd end;
  std::string last;  // the data's last two bytes, or as many as it has
  for (;;) {
    size_t got = fs.Read(reader, end.length, block.data(), block.size());
    std::string_view bytes(block.data(), got);
    size_t mark = bytes.find(kEndMark);
    std::string_view data = bytes.substr(0, mark);
    last.append(data.substr(data.size() - std::min<size_t>(data.size(), 2)));
    last.erase(0, last.size() - std::min<size_t>(last.size(), 2));
    end.length += static_cast<int64_t>(data.size());
    end.marked = mark != std::string_view::npos;
    if (end.marked || got < block.size()) break;
  }
  end.file_length = end.marked ? fs.Length(reader) : end.length;
  LineEnd line_end = LastLineEnd(last);
  end.line_ended = last.empty() || line_end != LineEnd::kNone;
  end.ends_in_cr_lf = line_end == LineEnd::kCrLf;
  return end;
}

}  // namespace

Channels::~Channels() { CloseAll(); }

std::vector<TextChannel>::iterator Channels::Locate(int number) {
  // At most three channels are open, and the pass's own come first: a plain scan finds them in a
  // step or two, where std::find_if's unrolled loop cost several times as much.
  auto channel = table_.begin();
  while (channel != table_.end() && channel->number != number) ++channel;
  return channel;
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

int Channels::OpenForWriting(TextChannel& channel) {
  if (channel.mode == OpenMode::kOutput) return fs_.Open(channel.host_name, OpenFor::kReplacing);
  // Appending never makes a file: a missing one is 53 (kFileNotFound), so that lines meant for a
  // list never become a list of their own under a mistyped name.
  return fs_.Open(channel.host_name, OpenFor::kAppending);
}

void Channels::OpenChannel(int number, std::string_view name, OpenMode mode) {
  if (mode == OpenMode::kInput) return OpenInput(number, name, OpenFor::kReading);
  CheckOpenable(number, name);
  TextChannel channel;
  channel.number = number;
  channel.mode = mode;
  channel.name = name;
  NamingFile(name, [&] {
    channel.host_name = fs_.names().Resolve(name);
    channel.handle = OpenForWriting(channel);
  });
  table_.push_back(std::move(channel));
}

void Channels::OpenRegularInput(int number, std::string_view name) {
  OpenInput(number, name, OpenFor::kReadingRegularFile);
}

void Channels::ReadOnce(std::string_view name) {
  if (KeptFor(name) == nullptr) kept_.push_back({CutAndUpperCase(name), {}, nullptr, 0});
}

std::shared_ptr<const std::string> Channels::ReadingOf(std::string_view name) {
  KeptReading* kept = KeptFor(name);
  if (kept == nullptr) return nullptr;
  TakeReading(*kept, name, OpenFor::kReading);
  return kept->bytes;
}

Channels::KeptReading* Channels::KeptFor(std::string_view name) {
  if (kept_.empty()) return nullptr;
  std::string wanted = CutAndUpperCase(name);
  for (KeptReading& kept : kept_) {
    if (kept.name == wanted) return &kept;
  }
  return nullptr;
}

void Channels::TakeReading(KeptReading& kept, std::string_view name, OpenFor how) {
  uint64_t change = fs_.names().LastChangeTo(kept.name);
  if (kept.bytes && kept.change == change) return;
  NamingFile(name, [&] {
    std::string host_name;
    int handle = fs_.names().OpenForReading(name, host_name, how);
    auto bytes = std::make_shared<std::string>();
    try {
      for (size_t got = kReadBlockSize; got == kReadBlockSize;) {
        size_t offset = bytes->size();
        bytes->resize(offset + kReadBlockSize);
        got =
            fs_.Read(handle, static_cast<int64_t>(offset), bytes->data() + offset, kReadBlockSize);
        bytes->resize(offset + got);
      }
    } catch (...) {
      fs_.CloseQuietly(handle);
      throw;
    }
    fs_.Close(handle);
    // A channel still reading the earlier bytes goes on with them.
    kept = {kept.name, std::move(host_name), std::move(bytes), change};
  });
}

void Channels::OpenInput(int number, std::string_view name, OpenFor how) {
  CheckOpenable(number, name);
  TextChannel channel;
  channel.number = number;
  channel.mode = OpenMode::kInput;
  channel.name = name;
  if (KeptReading* kept = KeptFor(name)) {
    TakeReading(*kept, name, how);
    channel.kept = kept->bytes;
    channel.host_name = kept->host_name;
  } else {
    channel.handle =
        NamingFile(name, [&] { return fs_.names().OpenForReading(name, channel.host_name, how); });
  }
  channel.block = TakeBlock();
  try {
    ReadBlock(channel);
  } catch (...) {
    CloseQuietly(channel);
    throw;
  }
  table_.push_back(std::move(channel));
}

std::unique_ptr<char[]> Channels::TakeBlock() {
  if (spare_blocks_.empty()) return std::make_unique_for_overwrite<char[]>(kReadBlockSize + 1);
  std::unique_ptr<char[]> block = std::move(spare_blocks_.back());
  spare_blocks_.pop_back();
  return block;
}

void Channels::KeepBlock(TextChannel& channel) {
  if (channel.block) spare_blocks_.push_back(std::move(channel.block));
}

void Channels::ReadBlock(TextChannel& channel) {
  if (channel.kept) return ReadKeptBlock(channel);
  size_t got = NamingFile(channel.name, [&] {
    return fs_.Read(channel.handle, channel.bytes_read, channel.block.get(), kReadBlockSize);
  });
  TakeBlockBytes(channel, got);
}

void Channels::ReadKeptBlock(TextChannel& channel) {
  const std::string& bytes = *channel.kept;
  size_t offset = static_cast<size_t>(channel.bytes_read);
  size_t got = std::min(kReadBlockSize, bytes.size() - offset);
  std::copy_n(bytes.data() + offset, got, channel.block.get());
  TakeBlockBytes(channel, got);
}

void Channels::TakeBlockBytes(TextChannel& channel, size_t got) {
  channel.bytes_read += static_cast<int64_t>(got);
  channel.block_bytes = static_cast<int>(got);
  if (got < kReadBlockSize) channel.block[channel.block_bytes++] = kEndMark;
  channel.next = 0;
}

Text Channels::ReadLine(int number) {
  Text line;
  ReadLine(number, line);
  return line;
}

void Channels::ReadLine(int number, Text& line) {
  TextChannel& channel = FindInput(number);
  line.clear();
  // Every ReadLine ends with the byte after its line in hand, so each begins a line afresh.
  LineSplitter lines;
  for (;;) {
    if (channel.next >= channel.block_bytes) ReadBlock(channel);
    std::string_view bytes(channel.block.get() + channel.next,
                           static_cast<size_t>(channel.block_bytes - channel.next));
    LineSplitter::Step step = lines.Take(bytes, line);
    channel.next += static_cast<int>(step.used);
    if (step.outcome == LineSplitter::Outcome::kLine) return;
    if (step.outcome == LineSplitter::Outcome::kDataEnd) {
      throw RunError::OnFile(kInputPastEnd, channel.name);
    }
  }
}

bool Channels::AtEnd(int number) {
  TextChannel& channel = FindInput(number);
  // Opening reads the first block and every ReadLine ends with a look at the byte after its line,
  // so a byte to deliver is always in hand: AtEnd reads nothing.
  return channel.block[channel.next] == kEndMark;
}

void Channels::WriteBytes(TextChannel& channel, std::string_view bytes) {
  if (channel.pending.capacity() < kWriteBufferSize) channel.pending.reserve(kWriteBufferSize);
  channel.pending.append(bytes);
  if (channel.pending.size() >= kWriteBufferSize) Flush(channel);
}

void Channels::Flush(TextChannel& channel) {
  if (channel.pending.empty()) return;
  std::string_view bytes = channel.pending;
  size_t taken = NamingFile(channel.name,
                            [&] { return fs_.Write(channel.handle, bytes.data(), bytes.size()); });
  channel.unsynced = true;
  if (taken < bytes.size()) {
    RunError full = PartWriteError();
    full.NameFile(channel.name);
    throw full;
  }
  channel.pending.clear();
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
  // What the channel collected reaches its file while the channel is still open, so that a failed
  // write leaves it to the end of the run to close, as any failure on an open channel does.
  if (!found->staged) Flush(*found);
  TextChannel channel = std::move(*found);
  table_.erase(found);
  KeepBlock(channel);
  NamingFile(channel.name, [&] {
    if (channel.staged) {
      channel.staged->Abandon();
    } else if (channel.kept) {
      // A kept reading has no handle to close.
    } else if (channel.unsynced) {
      CloseWritten(channel.handle);
    } else {
      fs_.Close(channel.handle);
    }
  });
}

void Channels::CloseWritten(int handle) {
  // A file is closed only once what it holds is known to be on the disk.
  try {
    fs_.Sync(handle);
  } catch (...) {
    fs_.CloseQuietly(handle);
    throw;
  }
  fs_.Close(handle);
}

void Channels::CloseQuietly(TextChannel& channel) {
  KeepBlock(channel);
  if (channel.staged) {
    channel.staged->Discard();
    return;
  }
  if (!channel.kept) fs_.CloseQuietly(channel.handle);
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
    channel.host_name = fs_.names().Resolve(name);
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
  Flush(*found);
  NamingFile(found->name, [&] { found->staged->Commit(); });
  table_.erase(Locate(number));
}

void Channels::RewriteStaged(int number, int64_t offset, std::string_view bytes) {
  auto found = Locate(number);
  if (found == table_.end() || !found->staged) throw RunError(kBadChannelMode);
  Flush(*found);
  NamingFile(found->name, [&] { fs_.WriteAt(found->handle, offset, bytes.data(), bytes.size()); });
}

void Channels::RetargetStaged(int number, std::string_view name) {
  auto found = Locate(number);
  if (found == table_.end() || !found->staged) throw RunError(kBadChannelMode);
  NamingFile(name, [&] {
    std::string host_name = fs_.names().Resolve(name);
    found->staged->Retarget(host_name);
    found->host_name = std::move(host_name);
  });
  found->name = name;
}

FileIdentity Channels::IdentityOf(TextChannel& channel) {
  return NamingFile(channel.name, [&] {
    // A kept reading is the file its name stands for, unless that is gone.
    if (channel.kept) return fs_.IdentifyPath(channel.host_name).value_or(FileIdentity{});
    return fs_.Identify(channel.handle);
  });
}

bool Channels::SameFile(int number_a, int number_b) {
  FileIdentity a = IdentityOf(Find(number_a));
  return a == IdentityOf(Find(number_b));
}

bool Channels::NamesOpenFile(int number, std::string_view name) {
  TextChannel& channel = Find(number);
  // Looked at by its path: opening it could wait on a FIFO or be refused to a write-only file.
  std::optional<FileIdentity> named =
      NamingFile(name, [&] { return fs_.IdentifyPath(fs_.names().Resolve(name)); });
  return named && *named == IdentityOf(channel);
}

DataEnd Channels::FindDataEnd(int number) {
  TextChannel& channel = FindOutput(number);
  Flush(channel);
  return NamingFile(channel.name, [&] {
    // The channel's own handle only writes; a second one reads the file.
    return fs_.WithReader(channel.host_name,
                          [&](int reader) { return ScanForDataEnd(fs_, reader); });
  });
}

void Channels::CutFile(int number, int64_t length) {
  TextChannel& channel = FindOutput(number);
  Flush(channel);
  NamingFile(channel.name, [&] { fs_.Truncate(channel.handle, length); });
  channel.unsynced = true;
}

void Channels::SyncChannel(int number) {
  TextChannel& channel = FindOutput(number);
  Flush(channel);
  NamingFile(channel.name, [&] { fs_.Sync(channel.handle); });
  channel.unsynced = false;
}

void Channels::WriteInPlace(int number, int64_t offset, std::string_view bytes, bool file_on_disk) {
  TextChannel& channel = FindOutput(number);
  Flush(channel);
  NamingFile(channel.name, [&] {
    if (channel.unsynced || !file_on_disk) fs_.Sync(channel.handle);
    int updater = fs_.Open(channel.host_name, OpenFor::kUpdating);
    try {
      fs_.WriteAt(updater, offset, bytes.data(), bytes.size());
    } catch (...) {
      fs_.CloseQuietly(updater);
      throw;
    }
    // The byte needs no sync of its own: until it is on the disk the file reads as it did before
    // the channel wrote, and either way the list is whole.
    fs_.Close(updater);
  });
  channel.unsynced = false;
}

int64_t Channels::FileLength(int number) {
  TextChannel& channel = Find(number);
  if (channel.kept) return static_cast<int64_t>(channel.kept->size());
  return NamingFile(channel.name, [&] { return fs_.Length(channel.handle); });
}

std::vector<Text> TakeFirstLines(Channels& channels, int number, size_t count) {
  std::vector<Text> lines;
  while (lines.size() < count && !channels.AtEnd(number))
    lines.push_back(channels.ReadLine(number));
  channels.CloseChannel(number);
  return lines;
}

std::optional<Text> TakeFirstLine(Channels& channels, int number) {
  std::vector<Text> lines = TakeFirstLines(channels, number, 1);
  if (lines.empty()) return std::nullopt;
  return std::move(lines.front());
}

}  // namespace zelta
