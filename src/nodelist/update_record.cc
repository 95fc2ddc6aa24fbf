#include "nodelist/update_record.h"

#include <string>

#include "base/digest.h"
#include "base/paths.h"
#include "files/channel_numbers.h"
#include "files/name_resolver.h"
#include "settings/config_file.h"
#include "settings/selection_file.h"

namespace zelta {

namespace {

constexpr size_t kDigestBlock = 64 * 1024;
// A record made by another version may have been made by other rules.
constexpr std::string_view kRecordVersion = "zelta 1.00";
constexpr std::string_view kMissing = "missing";
constexpr std::string_view kListKey = "list ";
constexpr std::string_view kSmallListKey = "small ";
constexpr std::string_view kBinkdKey = "binkd ";

Text InputLine(GuardedFileSystem& fs, std::string_view key, const Text& name) {
  std::optional<Text> digest = FileDigest(fs, name);
  // Names in any letter case name the same file: the run that makes a list writes it in capitals,
  // and the next finds it as the directory spells it.
  return Text(key) + " " + digest.value_or(Text(kMissing)) + " " + UpperCase(name);
}

Text SmallListLine(GuardedFileSystem& fs, const Text& small_list) {
  return Text(kSmallListKey) + FileDigest(fs, small_list).value_or(Text(kMissing)) + " " +
         UpperCase(small_list);
}

// "binkd LINES FILE LINE": the digest of the node lines, that of the file as it was left, and the
// BINKD line it was made for.
struct BinkdEntry {
  BinkdSource source;
  Text file_digest;
};

Text BinkdFileDigest(RunContext& run, const BinkdLine& line) {
  return FileDigest(run.channels.fs(), BinkdFileName(DirectoryOf(run.nodelist_name), line.file))
      .value_or(Text(kMissing));
}

std::optional<BinkdEntry> ParseBinkdEntry(const Text& line) {
  if (!line.starts_with(kBinkdKey)) return std::nullopt;
  size_t lines_end = line.find(' ', kBinkdKey.size());
  if (lines_end == Text::npos) return std::nullopt;
  size_t file_end = line.find(' ', lines_end + 1);
  if (file_end == Text::npos) return std::nullopt;
  return BinkdEntry{
      {line.substr(file_end + 1), line.substr(kBinkdKey.size(), lines_end - kBinkdKey.size())},
      line.substr(lines_end + 1, file_end - lines_end - 1)};
}

// The record's entry for the binkd file of `binkd`, when it holds one and the file still holds
// what it recorded.
std::optional<BinkdSource> HeldBinkdSource(RunContext& run, const std::vector<Text>& lines,
                                           const BinkdLine& binkd) {
  if (lines.empty()) return std::nullopt;
  std::optional<BinkdEntry> entry = ParseBinkdEntry(lines.back());
  if (!entry || entry->source.line != binkd.line) return std::nullopt;
  if (entry->file_digest != BinkdFileDigest(run, binkd)) return std::nullopt;
  return entry->source;
}

// The record's lines; none when there is no record.
std::optional<std::vector<Text>> ReadRecord(RunContext& run, const Text& record) {
  Channels& channels = run.channels;
  GuardedFileSystem& fs = channels.fs();
  bool exists = NamingFile(
      record, [&] { return fs.Kind(fs.names().Resolve(record)) == EntryKind::kRegularFile; });
  if (!exists) return std::nullopt;
  std::vector<Text> lines;
  channels.OpenChannel(kRecordChannel, record, OpenMode::kInput);
  while (!channels.AtEnd(kRecordChannel)) lines.push_back(channels.ReadLine(kRecordChannel));
  channels.CloseChannel(kRecordChannel);
  return lines;
}

}  // namespace

Text RecordName(const Text& base) {
  return PathIn(DirectoryOf(base), "." + UpperCase(LastComponent(base)) + ".RECORD");
}

std::optional<Text> FileDigest(GuardedFileSystem& fs, const Text& name) {
  return NamingFile(name, [&]() -> std::optional<Text> {
    std::string host = fs.names().Resolve(name);
    if (fs.Kind(host) == EntryKind::kMissing) return std::nullopt;
    return fs.WithReader(host, [&](int handle) {
      Digest digest;
      std::string block(kDigestBlock, '\0');
      for (int64_t offset = 0;;) {
        size_t got = fs.Read(handle, offset, block.data(), kDigestBlock);
        digest.Add(std::string_view(block.data(), got));
        offset += static_cast<int64_t>(got);
        if (got == 0) return HexDigits(digest.value());
      }
    });
  });
}

std::vector<Text> RecordInputs(RunContext& run, const std::vector<Text>& includes) {
  GuardedFileSystem& fs = run.channels.fs();
  std::vector<Text> inputs = {Text(kRecordVersion)};
  inputs.push_back(InputLine(fs, "list", run.nodelist_name));
  inputs.push_back(InputLine(fs, "settings", kConfigFileName));
  inputs.push_back(InputLine(fs, "selection", kSelectionFileName));
  for (const Text& include : includes) inputs.push_back(InputLine(fs, "include", include));
  return inputs;
}

std::optional<RecordedList> RecordedListOf(RunContext& run, const Text& record) {
  std::optional<std::vector<Text>> lines = ReadRecord(run, record);
  if (!lines || lines->empty() || lines->front() != kRecordVersion) return std::nullopt;
  for (const Text& line : *lines) {
    if (!line.starts_with(kListKey)) continue;
    size_t blank = line.find(' ', kListKey.size());
    if (blank == Text::npos) return std::nullopt;
    return RecordedList{line.substr(blank + 1),
                        line.substr(kListKey.size(), blank - kListKey.size())};
  }
  return std::nullopt;
}

bool RecordHolds(RunContext& run, const Text& record, const std::vector<Text>& inputs,
                 const Text& small_list, const std::optional<BinkdLine>& binkd) {
  std::optional<std::vector<Text>> lines = ReadRecord(run, record);
  // A record written before there was a BINKD line has no entry for it, however little else
  // changed.
  if (!lines || lines->size() != inputs.size() + (binkd ? 2 : 1)) return false;
  if (!std::equal(inputs.begin(), inputs.end(), lines->begin())) return false;
  if (binkd && !HeldBinkdSource(run, *lines, *binkd)) return false;
  return (*lines)[inputs.size()] == SmallListLine(run.channels.fs(), small_list);
}

std::optional<BinkdSource> KeptBinkdSource(RunContext& run, const Text& record,
                                           const BinkdLine& binkd) {
  std::optional<std::vector<Text>> lines = ReadRecord(run, record);
  if (!lines) return std::nullopt;
  return HeldBinkdSource(run, *lines, binkd);
}

void WriteRecord(RunContext& run, const Text& record, const std::vector<Text>& inputs,
                 const Text& small_list, const std::optional<BinkdSource>& binkd) {
  Channels& channels = run.channels;
  Text small_list_line = SmallListLine(channels.fs(), small_list);
  std::optional<Text> binkd_line;
  if (binkd) {
    std::optional<BinkdLine> made_for = ParseBinkdLine(binkd->line);
    binkd_line = Text(kBinkdKey) + binkd->lines_digest + " " + BinkdFileDigest(run, *made_for) +
                 " " + binkd->line;
  }
  channels.OpenChannelStaged(kRecordChannel, record);
  for (const Text& line : inputs) channels.WriteLine(kRecordChannel, line);
  channels.WriteLine(kRecordChannel, small_list_line);
  if (binkd_line) channels.WriteLine(kRecordChannel, *binkd_line);
  channels.CommitChannel(kRecordChannel);
  GuardedFileSystem& fs = channels.fs();
  NamingFile(record, [&] { fs.SyncDirectory(DirectoryOf(fs.names().Resolve(record))); });
}

}  // namespace zelta
