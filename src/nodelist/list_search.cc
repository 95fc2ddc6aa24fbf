#include "nodelist/list_search.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>

#include "base/paths.h"
#include "files/archive_member.h"
#include "files/channel_numbers.h"
#include "files/line_splitter.h"
#include "files/name_resolver.h"
#include "files/staged_file.h"
#include "nodelist/diff_numbers.h"
#include "nodelist/list_crc.h"
#include "nodelist/list_date.h"

namespace zelta {

namespace {

constexpr std::string_view kSmallListMark = "Compiled by ZELTA.";

// "BASE." and three characters, the first of which is one of `first` (any digit when empty) and
// the other two digits; `base` upper-cased already.
bool NamedLikeList(const std::string& entry, const Text& base, std::string_view first) {
  Text upper = UpperCase(entry);
  if (upper.size() != base.size() + 4 || !upper.starts_with(base) || upper[base.size()] != '.') {
    return false;
  }
  char lead = upper[base.size() + 1];
  bool lead_fits = first.empty() ? IsDigit(lead) : first.find(lead) != std::string_view::npos;
  return lead_fits && IsDigit(upper[base.size() + 2]) && IsDigit(upper[base.size() + 3]);
}

// An archive by the names archivers give: the extension's first character an archiver's letter
// and the other two digits (NODEDIFF.Z30, tqwnet.A32).
bool NamedLikeArchive(const std::string& entry) {
  size_t dot = entry.rfind('.');
  if (dot == std::string::npos || entry.size() - dot != 4) return false;
  Text extension = UpperCase(std::string_view(entry).substr(dot + 1));
  return kArchiveLetters.find(extension[0]) != std::string_view::npos && IsDigit(extension[1]) &&
         IsDigit(extension[2]);
}

// A count of a command line: the number after its letter, blanks allowed before it.
bool IsCommand(const Text& line) {
  if (line.empty() || (line[0] != 'A' && line[0] != 'C' && line[0] != 'D')) return false;
  size_t at = line.find_first_not_of(' ', 1);
  return at != Text::npos && IsDigit(line[at]);
}

bool IsSmallList(const Text& first_line) { return first_line.ends_with(kSmallListMark); }

// The first two lines of the file open on `number`, as many as it has; the channel is closed.
std::vector<Text> FirstTwoLines(Channels& channels, int number) {
  std::vector<Text> lines;
  while (lines.size() < 2 && !channels.AtEnd(number)) lines.push_back(channels.ReadLine(number));
  channels.CloseChannel(number);
  return lines;
}

std::vector<Text> FirstTwoLines(Channels& channels, const Text& name) {
  channels.OpenChannel(kSearchChannel, name, OpenMode::kInput);
  return FirstTwoLines(channels, kSearchChannel);
}

// The first two lines of bytes, split as a channel splits them; the bytes end where the head of
// the file was cut, as the end of its data would end them.
std::vector<Text> FirstTwoLinesOf(std::string_view bytes) {
  std::vector<Text> lines;
  LineSplitter splitter;
  Text line;
  std::string_view data_end(&kEndMark, 1);
  for (std::string_view* run : {&bytes, &data_end}) {
    while (lines.size() < 2) {
      LineSplitter::Step step = splitter.Take(*run, line);
      run->remove_prefix(step.used);
      if (step.outcome != LineSplitter::Outcome::kLine) break;
      lines.push_back(std::move(line));
      line.clear();
    }
  }
  return lines;
}

// Enough of an archived file for its first two lines.
constexpr size_t kHeadBytes = 4096;

std::vector<Text> ArchivedFirstLines(GuardedFileSystem& fs, const Text& archive,
                                     const Text& member) {
  return NamingFile(archive, [&] {
    return FirstTwoLinesOf(
        UnpackMemberHead(fs, fs.names().Resolve(archive), archive, member, kHeadBytes));
  });
}

// A full nodelist: it has a first line, is no small list, and goes on with no command.
bool IsFullList(const std::vector<Text>& lines) {
  return !lines.empty() && !IsSmallList(lines[0]) && (lines.size() < 2 || !IsCommand(lines[1]));
}

// Where a list stands among the others: the day it states, else the day it was written; then the
// time it was written, and its name.
struct ListAge {
  int64_t day = 0;
  int64_t modified = 0;
  Text name;
  auto operator<=>(const ListAge&) const = default;
};

ListAge AgeOf(const Text& name, const Text& first_line, int64_t modified) {
  std::optional<ListDate> date = StatedDate(first_line);
  return {date ? DayCount(*date) : LocalDayCount(modified), modified, UpperCase(name)};
}

// The base's directory as the run names it, and as the host does.
struct Directory {
  std::string named;
  std::string host;
};

Directory DirectoryOfBase(GuardedFileSystem& fs, const Text& base) {
  return {DirectoryOf(base), DirectoryOf(fs.names().ResolveDirectoryPart(base))};
}

std::vector<DirectoryEntry> FilesIn(GuardedFileSystem& fs, const Directory& directory) {
  std::vector<DirectoryEntry> files;
  // Hidden files are never lists: a staged file of the run's own among them.
  auto visible = [](std::string_view name) { return !name.starts_with('.'); };
  for (DirectoryEntry& entry : fs.List(directory.host, visible)) {
    if (entry.kind == EntryKind::kRegularFile) {
      files.push_back(std::move(entry));
    }
  }
  std::sort(files.begin(), files.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
    return std::make_tuple(UpperCase(a.name), a.name) < std::make_tuple(UpperCase(b.name), b.name);
  });
  return files;
}

// The list an archived full list holds among other members, as its name tells it: NODELIST.Z58
// holds NODELIST.?58.
Text ListMember(const Text& archive) {
  Text name = LastComponent(archive);
  return LeftPart(name, TextLength(name) - 3) + "?" + RightPart(name, 2);
}

// A full list unpacked from its archive into a hidden file beside it. The file goes with the
// object unless it was given the list's name.
class UnpackedList {
 public:
  UnpackedList(GuardedFileSystem& fs, Text archive, std::string archive_host)
      : fs_(fs), archive_(std::move(archive)), archive_host_(std::move(archive_host)) {}
  ~UnpackedList() {
    if (!host_name_.empty()) fs_.RemoveQuietly(host_name_);
  }
  UnpackedList(const UnpackedList&) = delete;
  UnpackedList& operator=(const UnpackedList&) = delete;

  void Unpack() {
    NamingFile(archive_, [&] {
      host_name_ = FreeHiddenName(fs_, archive_host_);
      int out = fs_.Open(host_name_, OpenFor::kCreatingExclusive);
      try {
        UnpackMember(fs_, archive_host_, archive_, ListMember(archive_), out);
      } catch (...) {
        fs_.CloseQuietly(out);
        throw;
      }
      fs_.Close(out);
    });
  }

  // Brings the list to the disk and gives it `target`, replacing a file of that name.
  void NameAs(const std::string& target) {
    NamingFile(archive_, [&] {
      fs_.WithReader(host_name_, [&](int handle) { fs_.Sync(handle); });
      fs_.RenameReplacing(host_name_, target);
      host_name_.clear();
      fs_.SyncDirectory(DirectoryOf(target));
    });
  }

  const Text& archive() const { return archive_; }
  const std::string& host_name() const { return host_name_; }

 private:
  GuardedFileSystem& fs_;
  Text archive_;
  std::string archive_host_;
  std::string host_name_;
};

constexpr std::string_view kArchivedList = "archived nodelist";

RunError ArchivedListRefused(const Text& archive, const std::string& why) {
  RunError error = RunError::WithReason(kNodeDiffDoesNotFit, archive + ": " + why);
  error.NameFile(archive);
  error.NameSubject(std::string(kArchivedList));
  return error;
}

// A full list's archive that fails is refused as that, not as a nodediff's.
template <typename Operation>
decltype(auto) AsArchivedList(Operation&& operation) {
  try {
    return operation();
  } catch (RunError& error) {
    error.NameSubject(std::string(kArchivedList));
    throw;
  }
}

Text DayText(int day_number) {
  char text[8];
  std::snprintf(text, sizeof text, "%03d", day_number % 1000);
  return text;
}

// The unpacked list takes its name from the day number it states, once its CRC holds.
Text TakeArchivedList(RunContext& run, UnpackedList& unpacked, const Text& first_line,
                      const Directory& directory, const Text& base) {
  GuardedFileSystem& fs = run.channels.fs();
  std::optional<int> day_number = StatedDayNumber(first_line);
  if (!day_number) {
    throw ArchivedListRefused(unpacked.archive(), "the list it holds states no day number.");
  }
  ListCrc crc = CheckListFile(fs, unpacked.host_name());
  if (!crc.stated)
    throw ArchivedListRefused(unpacked.archive(), "the list it holds states no CRC.");
  // A list whose line ends were turned into line feeds was converted, not damaged.
  int computed = crc.cr_lf ? crc.computed : crc.with_cr_lf;
  if (*crc.stated != computed) {
    throw ArchivedListRefused(unpacked.archive(), "the list it holds states CRC " +
                                                      FiveDigits(*crc.stated) + ", " +
                                                      FiveDigits(computed) + " computed.");
  }
  Text name = PathIn(directory.named, LastComponent(base) + "." + DayText(*day_number));
  run.console.PrintText("Unpacking ");
  run.console.PrintText(unpacked.archive());
  run.console.PrintText(" to make ");
  run.console.PrintText(name);
  run.console.EndLine();
  unpacked.NameAs(fs.names().Resolve(name));
  return name;
}

}  // namespace

Text NewListName(const Text& list_name, const NodeDiffNames& names,
                 const std::optional<Text>& new_first_line) {
  Text base = LeftPart(list_name, TextLength(list_name) - 3);
  std::optional<int> day = new_first_line ? StatedDayNumber(*new_first_line) : std::nullopt;
  if (day) return base + DayText(*day);
  if (!names.new_name.empty()) return names.new_name;
  return base + DayText(std::stoi(RightPart(list_name, 3)) + 7);
}

Text ListBase(const Text& name) {
  size_t length = name.size();
  bool has_day = length > 4 && name[length - 4] == '.' && IsDigit(name[length - 3]) &&
                 IsDigit(name[length - 2]) && IsDigit(name[length - 1]);
  return has_day ? name.substr(0, length - 4) : name;
}

StartList FindStartList(RunContext& run, const Text& base) {
  Channels& channels = run.channels;
  GuardedFileSystem& fs = channels.fs();
  // A directory that cannot be searched fails on the lists it should hold.
  Text lists = base + ".???";
  Directory directory = NamingFile(lists, [&] { return DirectoryOfBase(fs, base); });
  Text upper_base = UpperCase(LastComponent(base));
  std::vector<DirectoryEntry> files = NamingFile(lists, [&] { return FilesIn(fs, directory); });
  std::optional<ListAge> newest;
  Text newest_name;
  for (const DirectoryEntry& entry : files) {
    if (!NamedLikeList(entry.name, upper_base, "")) continue;
    Text name = PathIn(directory.named, entry.name);
    std::vector<Text> lines = FirstTwoLines(channels, name);
    if (!IsFullList(lines)) continue;
    ListAge age = AgeOf(entry.name, lines[0], entry.modified);
    if (!newest || age > *newest) {
      newest = age;
      newest_name = name;
    }
  }
  // An archive is read only as far as its first lines; only one of a later day than every list
  // is unpacked. One of the list's own day is that list delivered twice, whenever it came.
  std::optional<int64_t> plain_day;
  if (newest) plain_day = newest->day;
  std::optional<DirectoryEntry> newer;
  Text newer_first_line;
  for (const DirectoryEntry& entry : files) {
    if (!NamedLikeList(entry.name, upper_base, kArchiveLetters)) continue;
    Text archive = PathIn(directory.named, entry.name);
    std::vector<Text> lines =
        AsArchivedList([&] { return ArchivedFirstLines(fs, archive, ListMember(archive)); });
    if (!IsFullList(lines)) continue;
    ListAge age = AgeOf(entry.name, lines[0], entry.modified);
    if (plain_day && age.day <= *plain_day) continue;
    if (!newest || age > *newest) {
      newest = age;
      newer = entry;
      newer_first_line = lines[0];
    }
  }
  if (newer) {
    Text archive = PathIn(directory.named, newer->name);
    UnpackedList unpacked(fs, archive, PathIn(directory.host, newer->name));
    AsArchivedList([&] { unpacked.Unpack(); });
    return {TakeArchivedList(run, unpacked, newer_first_line, directory, base), true};
  }
  if (!newest) throw RunError::OnFile(kFileNotFound, lists);
  return {newest_name, false};
}

std::optional<Text> FirstLine(Channels& channels, const Text& name) {
  std::vector<Text> lines = FirstTwoLines(channels, name);
  if (lines.empty()) return std::nullopt;
  return lines[0];
}

std::optional<NodeDiffNames> FindFittingNodeDiff(RunContext& run, const Text& list_name) {
  Channels& channels = run.channels;
  GuardedFileSystem& fs = channels.fs();
  std::optional<Text> first_line = FirstLine(channels, list_name);
  if (!first_line) throw RunError::OnFile(kInputPastEnd, list_name);
  Directory directory = DirectoryOfBase(fs, list_name);
  std::vector<NodeDiffNames> candidates;
  std::vector<Text> tried = {UpperCase(LastComponent(fs.names().Resolve(list_name)))};
  for (const NodeDiffNames& names : NamedNodeDiffs(list_name)) {
    std::string host = fs.names().Resolve(names.diff_name);
    if (NamingFile(names.diff_name, [&] { return fs.Kind(host); }) != EntryKind::kRegularFile) {
      continue;
    }
    candidates.push_back(names);
    tried.push_back(UpperCase(LastComponent(host)));
  }
  size_t named = candidates.size();
  for (const DirectoryEntry& entry : FilesIn(fs, directory)) {
    if (std::find(tried.begin(), tried.end(), UpperCase(entry.name)) != tried.end()) continue;
    NodeDiffNames names;
    names.diff_name = PathIn(directory.named, entry.name);
    names.old_name = list_name;
    // An archive found by its name alone is taken when it holds one member, whatever its name.
    if (NamedLikeArchive(entry.name)) names.archived_member = entry.name;
    candidates.push_back(names);
  }
  for (size_t i = 0; i < candidates.size(); ++i) {
    const NodeDiffNames& names = candidates[i];
    std::vector<Text> lines;
    try {
      lines = names.archived_member.empty()
                  ? FirstTwoLines(channels, names.diff_name)
                  : ArchivedFirstLines(fs, names.diff_name, names.archived_member);
    } catch (const RunError& error) {
      // An archive that cannot be read is no nodediff of this list, unless it has a nodediff's
      // name for it: that one ends the run as the classic run ends.
      if (error.code() != kArchiveUnreadable || i < named) throw;
      channels.CloseAll();
      continue;
    }
    if (lines.size() == 2 && lines[0] == *first_line && IsCommand(lines[1])) return names;
  }
  return std::nullopt;
}

std::optional<Text> NewFirstLine(Channels& channels, const NodeDiffNames& names,
                                 const Text& old_first_line) {
  OpenNodeDiff(channels, names, kDiffChannel);
  std::optional<Text> first;
  bool dropped = false;
  if (!channels.AtEnd(kDiffChannel)) channels.ReadLine(kDiffChannel);
  while (!first && !channels.AtEnd(kDiffChannel)) {
    Text command = channels.ReadLine(kDiffChannel);
    char letter = command.empty() ? '\0' : command[0];
    if (letter == ';') {
      first = command;
    } else if (letter == 'A' && CommandCount(command) > 0) {
      if (!channels.AtEnd(kDiffChannel)) first = channels.ReadLine(kDiffChannel);
      break;
    } else if (letter == 'C' && CommandCount(command) > 0) {
      // Only the old first line is known without reading the old list.
      if (!dropped) first = old_first_line;
      break;
    } else if (letter == 'D' && CommandCount(command) > 0) {
      dropped = true;
    }
  }
  channels.CloseChannel(kDiffChannel);
  return first;
}

std::optional<int64_t> ModifiedTime(GuardedFileSystem& fs, const Text& name) {
  std::string host = fs.names().Resolve(name);
  std::string last = LastComponent(host);
  auto named = [&last](std::string_view name) { return name == last; };
  for (const DirectoryEntry& entry : fs.List(DirectoryOf(host), named)) return entry.modified;
  return std::nullopt;
}

}  // namespace zelta
