#include "nodelist/update_record.h"

#include <memory>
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

Text InputLine(GuardedFileSystem& fs, std::string_view key, const Text& name,
               std::optional<Text> digest = std::nullopt) {
  if (!digest) digest = FileDigest(fs, name);
  // Names in any letter case name the same file: the run that makes a list writes it in capitals,
  // and the next finds it as the directory spells it.
  return Text(key) + " " + digest.value_or(Text(kMissing)) + " " + UpperCase(name);
}

// A settings file the run reads once is recorded by the bytes its look-ups read: one edited while
// the run goes on is recorded as not yet taken, so that the next run takes it.
Text SettingsLine(RunContext& run, std::string_view key, const Text& name) {
  GuardedFileSystem& fs = run.channels.fs();
  bool present = KindOfNamed(fs, name) != EntryKind::kMissing;
  std::shared_ptr<const std::string> bytes = present ? run.channels.ReadingOf(name) : nullptr;
  if (!bytes) return InputLine(fs, key, name);
  Digest digest;
  digest.Add(*bytes);
  return InputLine(fs, key, name, HexDigits(digest.value()));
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

// The record's entry for a binkd file, its last line when it has one.
std::optional<BinkdEntry> RecordedBinkdEntry(const std::vector<Text>& lines) {
  if (lines.empty()) return std::nullopt;
  return ParseBinkdEntry(lines.back());
}

// Why the record's entry does not stand for the binkd file of `binkd` as it is now: there is
// none, it is another line's, or the file no longer holds what was written.
std::optional<Text> WhyBinkdEntryDiffers(RunContext& run, const std::vector<Text>& lines,
                                         const BinkdLine& binkd) {
  std::optional<BinkdEntry> entry = RecordedBinkdEntry(lines);
  if (!entry) return "the last update wrote no binkd file";
  if (entry->source.line != binkd.line) {
    return "the last update wrote the binkd file of another BINKD line";
  }
  if (entry->file_digest != BinkdFileDigest(run, binkd)) {
    return ShownBinkdFileName(BinkdFileName(DirectoryOf(run.nodelist_name), binkd.file)) +
           " does not hold what the last update wrote";
  }
  return std::nullopt;
}

// The record's entry for the binkd file of `binkd`, when it holds one and the file still holds
// what it recorded.
std::optional<BinkdSource> HeldBinkdSource(RunContext& run, const std::vector<Text>& lines,
                                           const BinkdLine& binkd) {
  if (WhyBinkdEntryDiffers(run, lines, binkd)) return std::nullopt;
  return RecordedBinkdEntry(lines)->source;
}

// The record's lines; none when there is no record.
std::optional<std::vector<Text>> ReadRecord(RunContext& run, const Text& record) {
  Channels& channels = run.channels;
  GuardedFileSystem& fs = channels.fs();
  bool exists = KindOfNamed(fs, record) == EntryKind::kRegularFile;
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

std::vector<Text> RecordInputs(RunContext& run, const std::vector<Text>& includes,
                               const std::optional<Text>& list_digest) {
  GuardedFileSystem& fs = run.channels.fs();
  std::vector<Text> inputs = {Text(kRecordVersion)};
  inputs.push_back(InputLine(fs, "list", run.nodelist_name, list_digest));
  inputs.push_back(SettingsLine(run, "settings", kConfigFileName));
  inputs.push_back(SettingsLine(run, "selection", kSelectionFileName));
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

std::optional<Text> WhyRecordDiffers(RunContext& run, const Text& record,
                                     const std::vector<Text>& inputs, const Text& small_list,
                                     const std::optional<BinkdLine>& binkd) {
  std::optional<std::vector<Text>> lines = ReadRecord(run, record);
  if (!lines) return "no earlier update has made it";
  if (lines->empty() || lines->front() != inputs.front()) {
    return "the record of the last update was made by another version";
  }
  // An input line is its key, its digest and the file's name.
  for (size_t i = 1; i < inputs.size(); ++i) {
    if (i + 1 >= lines->size() || (*lines)[i] != inputs[i]) {
      Text name = inputs[i].substr(inputs[i].find(' ', inputs[i].find(' ') + 1) + 1);
      return name + " is not what the last update made it from";
    }
  }
  // After the inputs, the small list's line, then the binkd file's when the last update wrote one.
  bool binkd_entry = lines->size() == inputs.size() + 2 && RecordedBinkdEntry(*lines);
  if (lines->size() != inputs.size() + 1 && !binkd_entry) {
    return "the include files are not those the last update read";
  }
  if ((*lines)[inputs.size()] != SmallListLine(run.channels.fs(), small_list)) {
    return UpperCase(small_list) + " does not hold what the last update wrote";
  }
  if (binkd) return WhyBinkdEntryDiffers(run, *lines, *binkd);
  // A binkd file no BINKD line names any longer is no longer the run's to keep up to date.
  if (binkd_entry) return "the last update wrote a binkd file that no BINKD line names now";
  return std::nullopt;
}

std::optional<BinkdSource> KeptBinkdSource(RunContext& run, const Text& record,
                                           const BinkdLine& binkd) {
  std::optional<std::vector<Text>> lines = ReadRecord(run, record);
  if (!lines) return std::nullopt;
  return HeldBinkdSource(run, *lines, binkd);
}

std::optional<Text> WhyBinkdFileDiffers(RunContext& run, const Text& record,
                                        const BinkdLine& binkd) {
  std::optional<std::vector<Text>> lines = ReadRecord(run, record);
  if (!lines) return "no earlier update has made it";
  return WhyBinkdEntryDiffers(run, *lines, binkd);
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
