#include "support/channels.h"

#include <algorithm>

#include "support/file_names.h"

namespace zelta {

namespace {

constexpr char kCarriageReturn = 0x0D;
constexpr char kLineFeed = 0x0A;

}  // namespace

Channels::~Channels() { CloseAll(); }

bool Channels::IsOpen(int number) const {
  return std::any_of(table_.begin(), table_.end(),
                     [number](const TextChannel& c) { return c.number == number; });
}

const std::string& Channels::HostName(int number) { return Find(number).host_name; }

TextChannel& Channels::Find(int number) {
  for (TextChannel& channel : table_) {
    if (channel.number == number) return channel;
  }
  throw RunError(kBadChannelMode);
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

int Channels::OpenFile(const std::string& host_name, OpenMode mode) {
  auto open = [&](OpenFor how) {
    return calls_.Make([&](FileSystem& fs) { return fs.Open(host_name, how); });
  };
  switch (mode) {
    case OpenMode::kInput:
      return open(OpenFor::kReading);
    case OpenMode::kOutput:
      return open(OpenFor::kReplacing);
    case OpenMode::kAppend:
      try {
        return open(OpenFor::kAppending);
      } catch (const RunError& error) {
        // Appending to a missing file makes it.
        if (error.code() != kFileNotFound) throw;
        return open(OpenFor::kReplacing);
      }
  }
  return -1;
}

void Channels::OpenChannel(int number, std::string_view name, OpenMode mode) {
  if (name.empty()) throw RunError(kBadFileName);
  if (IsOpen(number)) throw RunError(kChannelAlreadyOpen);
  TextChannel channel;
  channel.number = number;
  channel.mode = mode;
  channel.host_name = ResolveName(calls_, name);
  channel.handle = OpenFile(channel.host_name, mode);
  if (mode == OpenMode::kInput) {
    try {
      ReadBlock(channel);
    } catch (...) {
      calls_.fs().Close(channel.handle);
      throw;
    }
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
  bool after_line_feed = channel.piece_after_line_feed;
  channel.piece_after_line_feed = false;
  for (;;) {
    char byte = PeekByte(channel);
    if (byte == kEndMark) {
      if (line.empty()) throw RunError(kInputPastEnd);
      return line;
    }
    if (byte == kCarriageReturn && !after_line_feed) {
      ++channel.next;
      break;
    }
    ++channel.next;
    line.push_back(byte);
    after_line_feed = byte == kLineFeed;
    if (line.size() == static_cast<size_t>(kMaxLineLength)) {
      // A line of exactly 255 bytes keeps its own line end; a longer one goes on, unchanged, as the
      // next piece.
      char following = PeekByte(channel);
      if (following != kCarriageReturn || after_line_feed) {
        channel.piece_after_line_feed = after_line_feed;
        return line;
      }
      ++channel.next;
      break;
    }
  }
  while (PeekByte(channel) == kLineFeed) ++channel.next;
  return line;
}

bool Channels::AtEnd(int number) {
  TextChannel& channel = FindInput(number);
  // A block used up to its last byte leaves the answer to the next read; only an end mark in hand
  // says "end" without touching the file.
  if (channel.next >= channel.block_bytes) return PeekByte(channel) == kEndMark;
  return channel.block[channel.next] == kEndMark;
}

void Channels::WriteBytes(TextChannel& channel, std::string_view bytes) {
  if (bytes.empty()) return;
  size_t taken = calls_.Make(
      [&](FileSystem& fs) { return fs.Write(channel.handle, bytes.data(), bytes.size()); });
  if (taken < bytes.size()) throw RunError(kDiskFull);
}

void Channels::WriteText(int number, std::string_view text) { WriteBytes(FindOutput(number), text); }

void Channels::WriteLine(int number, std::string_view text) {
  TextChannel& channel = FindOutput(number);
  WriteBytes(channel, text);
  WriteBytes(channel, "\r\n");
}

void Channels::CloseChannel(int number) {
  auto found = std::find_if(table_.begin(), table_.end(),
                            [number](const TextChannel& c) { return c.number == number; });
  if (found == table_.end()) return;
  int handle = found->handle;
  table_.erase(found);
  calls_.MakeOnce([&](FileSystem& fs) { fs.Close(handle); });
}

void Channels::CloseAll() {
  std::vector<TextChannel> open = std::move(table_);
  table_.clear();
  for (const TextChannel& channel : open) {
    try {
      calls_.fs().Close(channel.handle);
    } catch (const RunError&) {
      // Closing at the end of the run reports nothing.
    }
  }
}

}  // namespace zelta
