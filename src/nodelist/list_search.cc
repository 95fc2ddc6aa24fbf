#include "nodelist/list_search.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>

#include "base/digest.h"
#include "base/paths.h"
#include "files/archive_member.h"
#include "files/channel_numbers.h"
#include "files/line_splitter.h"
#include "files/name_resolver.h"
#include "files/staged_file.h"
#include "nodelist/diff_numbers.h"
#include "nodelist/list_crc.h"
#include "nodelist/list_date.h"
#include "nodelist/update_record.h"

namespace zelta {

namespace {

constexpr std::string_view kSmallListMark = "Compiled by ZELTA.";

// Enough of a file or an archived member for its first two lines, and for an archive's magic.
constexpr size_t kHeadBytes = 4096;

// "BASE." and three digits; `base` upper-cased already.
bool NamedLikeList(const std::string& entry, const Text& base) {
  Text upper = UpperCase(LastComponent(entry));
  if (upper.size() != base.size() + 4 || !upper.starts_with(base) || upper[base.size()] != '.') {
    return false;
  }
  return IsDigit(upper[base.size() + 1]) && IsDigit(upper[base.size() + 2]) &&
         IsDigit(upper[base.size() + 3]);
}

// The archives of a full list that name only the last two digits of its day, as NODELIST.Z58
// holds NODELIST.358: the extension's first character an archiver's letter.
bool NamedLikeArchivedList(const std::string& entry, const Text& base) {
  Text upper = UpperCase(entry);
  return upper.size() == base.size() + 4 && upper.starts_with(base) && upper[base.size()] == '.' &&
         kArchiveLetters.find(upper[base.size() + 1]) != std::string_view::npos &&
         IsDigit(upper[base.size() + 2]) && IsDigit(upper[base.size() + 3]);
}

bool IsSmallList(const Text& first_line) { return first_line.ends_with(kSmallListMark); }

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

bool IsNodeDiff(const SurveyedFile& file) {
  return file.lines.size() == 2 && IsNodeDiffCommand(file.lines[1]);
}

// A full nodelist: it has a first line, is no small list, and goes on with no command.
bool IsFullList(const SurveyedFile& file) {
  return !file.lines.empty() && !IsSmallList(file.lines[0]) && !IsNodeDiff(file);
}

// The base's directory as the run names it, and as the host does.
struct Directory {
  std::string named;
  std::string host;
};

Directory DirectoryOfBase(GuardedFileSystem& fs, const Text& base) {
  return {DirectoryOf(base), DirectoryOf(fs.names().ResolveDirectoryPart(base))};
}

std::vector<DirectoryEntry> FilesIn(GuardedFileSystem& fs, const Directory& directory,
                                    Survey& survey) {
  std::vector<DirectoryEntry> files;
  // Hidden files are never lists: a staged file of the run's own and the update's record among
  // them.
  auto visible = [](std::string_view name) { return !name.starts_with('.'); };
  for (DirectoryEntry& entry : fs.List(directory.host, visible)) {
    if (entry.kind == EntryKind::kRegularFile) {
      files.push_back(std::move(entry));
    } else if (entry.kind != EntryKind::kDirectory) {
      survey.irregular.push_back(PathIn(directory.named, entry.name));
    }
  }
  std::sort(files.begin(), files.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
    return std::make_tuple(UpperCase(a.name), a.name) < std::make_tuple(UpperCase(b.name), b.name);
  });
  return files;
}

// A file that cannot be read, vanished or is no regular file (a link to a FIFO, say) is none of
// the network's: it is passed over and named. Other failures (a full disk, a fault of the program)
// belong to the run.
bool PassedOverInTheSearch(const RunError& error) {
  switch (error.code()) {
    case kAccessDenied:
    case kFileNotFound:
    case kPathNotFound:
    case kArchiveUnreadable:
    case kDiskMediaError:
    case kDeviceFault:
      return true;
    default:
      return false;
  }
}

std::string HeadOf(GuardedFileSystem& fs, const std::string& host) {
  return fs.WithReader(
      host,
      [&](int handle) {
        std::string head(kHeadBytes, '\0');
        head.resize(fs.Read(handle, 0, head.data(), kHeadBytes));
        return head;
      },
      OpenFor::kReadingRegularFile);
}

// A file as the search sees it: its own first lines, or those of each member of an archive.
void SurveyFile(GuardedFileSystem& fs, const Directory& directory, const DirectoryEntry& entry,
                Survey& survey) {
  Text name = PathIn(directory.named, entry.name);
  std::string host = PathIn(directory.host, entry.name);
  try {
    std::string head = HeadOf(fs, host);
    if (std::string_view kind = UnreadArchiveKind(head); !kind.empty()) {
      survey.unreadable.push_back(
          {name, "an " + std::string(kind) + " archive, which zelta cannot read: unpack it first",
           kArchiveUnreadable});
      return;
    }
    if (!LooksLikeArchive(head)) {
      survey.files.push_back({name, "", FirstTwoLinesOf(head), entry.modified});
      return;
    }
    for (MemberHead& member : MemberHeads(fs, host, name, kHeadBytes)) {
      survey.files.push_back(
          {name, std::move(member.name), FirstTwoLinesOf(member.head), entry.modified});
    }
  } catch (const RunError& error) {
    if (!PassedOverInTheSearch(error)) throw;
    Text why = error.reason().empty()
                   ? "cannot be read (error " + std::to_string(error.code()) + ")"
                   : error.reason();
    // An archive's reason begins with its name, which the line that shows it puts first.
    if (why.starts_with(name + ": ")) why.erase(0, name.size() + 2);
    survey.unreadable.push_back({name, why, kArchiveUnreadable});
  }
}

// Where a full list stands among the others: lists that state a date by that date, after them
// those that do not by their file time; a plain list before an archived one of the same day.
struct ListRank {
  bool dated = false;
  int64_t day = 0;
  int64_t modified = 0;
  bool plain = false;
  auto operator<=>(const ListRank&) const = default;
};

ListRank RankOf(const SurveyedFile& file) {
  std::optional<ListDate> date = StatedDate(file.lines[0]);
  if (date) return {true, DayCount(*date), 0, file.member.empty()};
  return {false, 0, file.modified, file.member.empty()};
}

// A full list of the base among the survey, plain or archived: an archived one named like a list
// of the base, or by an archiver's letter and the last digits of its day.
bool IsListOfBase(const SurveyedFile& file, const Text& upper_base) {
  if (!IsFullList(file)) return false;
  if (file.member.empty()) return NamedLikeList(file.name, upper_base);
  return NamedLikeList(file.member, upper_base) ||
         NamedLikeArchivedList(LastComponent(file.name), upper_base);
}

// A full list unpacked from its archive into a hidden file beside it. The file goes with the
// object unless it was given the list's name.
class UnpackedList {
 public:
  UnpackedList(GuardedFileSystem& fs, const SurveyedFile& file)
      : fs_(fs), archive_(file.name), member_(file.member) {}
  ~UnpackedList() {
    if (!host_name_.empty()) fs_.RemoveQuietly(host_name_);
  }
  UnpackedList(const UnpackedList&) = delete;
  UnpackedList& operator=(const UnpackedList&) = delete;

  void Unpack() {
    NamingFile(archive_, [&] {
      std::string archive_host = fs_.names().Resolve(archive_);
      host_name_ = FreeHiddenName(fs_, archive_host);
      int out = fs_.Open(host_name_, OpenFor::kCreatingExclusive);
      try {
        UnpackMember(fs_, archive_host, archive_, member_, out);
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

  const std::string& host_name() const { return host_name_; }

 private:
  GuardedFileSystem& fs_;
  Text archive_;
  Text member_;
  std::string host_name_;
};

// Why a list is not complete, judged by what it states and what it holds; none when it is.
// `older_lines` is the line count of the list it would replace, when there is one.
std::optional<Text> Incomplete(const ListCrc& crc, std::optional<int64_t> older_lines) {
  if (crc.stated) {
    if (*crc.stated == NetworkCrc(crc)) return std::nullopt;
    return "states CRC " + FiveDigits(*crc.stated) + ", " + FiveDigits(NetworkCrc(crc)) +
           " computed (still being written?)";
  }
  if (!older_lines || 2 * crc.lines >= *older_lines) return std::nullopt;
  return "states no CRC and has " + std::to_string(crc.lines) +
         " lines, where the list before it had " + std::to_string(*older_lines) +
         " (still being written?)";
}

int64_t TomorrowsDay(RunContext& run) { return DayCount(run.clock.Now()) + 1; }

class StartListChoice {
 public:
  StartListChoice(RunContext& run, const Text& base, const std::optional<RecordedList>& known,
                  std::vector<Refusal>& refused)
      : run_(run), fs_(run.channels.fs()), base_(base), known_(known), refused_(refused) {}

  // The first of `lists` (newest first) that is complete.
  std::optional<StartList> Take(const std::vector<const SurveyedFile*>& lists) {
    for (size_t i = 0; i < lists.size(); ++i) {
      const SurveyedFile& file = *lists[i];
      std::optional<ListDate> date = StatedDate(file.lines[0]);
      if (date && DayCount(*date) > TomorrowsDay(run_)) {
        Refuse(file, "is dated after tomorrow", kNodeDiffDoesNotFit);
        continue;
      }
      std::optional<StartList> taken =
          file.member.empty() ? TakePlain(file, lists, i) : TakeArchived(file, lists, i);
      if (taken) return taken;
    }
    return std::nullopt;
  }

 private:
  bool Known(const SurveyedFile& file) {
    if (!known_ || UpperCase(known_->name) != UpperCase(file.name)) return false;
    return FileDigest(fs_, file.name) == known_->digest;
  }

  // The lines of the next plain list after `at`, for a list that states no CRC.
  std::optional<int64_t> OlderLines(const std::vector<const SurveyedFile*>& lists, size_t at) {
    for (size_t i = at + 1; i < lists.size(); ++i) {
      if (lists[i]->member.empty()) return CheckListFile(fs_, lists[i]->name).lines;
    }
    return std::nullopt;
  }

  std::optional<StartList> TakePlain(const SurveyedFile& file,
                                     const std::vector<const SurveyedFile*>& lists, size_t at) {
    if (Known(file)) {
      return Chosen(file.name, false, "the list the record names, as it was when it was taken",
                    file);
    }
    std::optional<Text> why = Incomplete(CheckListFile(fs_, file.name), OlderLines(lists, at));
    if (!why) return Chosen(file.name, false, NewestBy(file), file);
    Refuse(file, *why, kNodeDiffDoesNotFit);
    return std::nullopt;
  }

  static Text NewestBy(const SurveyedFile& file) {
    return StatedDate(file.lines[0]) ? "the newest complete list by the date it states"
                                     : "it states no date: the newest complete list by file time";
  }

  StartList Chosen(const Text& name, bool unpacked, const Text& why, const SurveyedFile& file) {
    StartList taken{name, unpacked, why, {}};
    if (run_.dry_run && file.member.empty()) taken.planned = PlannedFile(file);
    return taken;
  }

  PlannedList PlannedFile(const SurveyedFile& file) {
    PlannedList planned;
    planned.file = file.name;
    planned.first_line = file.lines[0];
    planned.digest = FileDigest(fs_, file.name).value_or("");
    planned.bytes = NamingFile(file.name, [&] {
      return fs_.WithReader(fs_.names().Resolve(file.name),
                            [&](int handle) { return fs_.Length(handle); });
    });
    return planned;
  }

  // A dry run reads the member in memory, a block at a time, as the unpacking would write it.
  void CheckArchivedInMemory(const SurveyedFile& file, ListCrc& crc, PlannedList& planned) {
    ListScan scan;
    Digest digest;
    planned.file = file.name;
    planned.member = file.member;
    planned.first_line = file.lines[0];
    NamingFile(file.name, [&] {
      ReadMember(fs_, fs_.names().Resolve(file.name), file.name, file.member,
                 [&](std::string_view bytes) {
                   scan.Take(bytes);
                   digest.Add(bytes);
                   planned.bytes += static_cast<int64_t>(bytes.size());
                   return true;
                 });
    });
    crc = scan.Finish();
    planned.digest = HexDigits(digest.value());
  }

  std::optional<StartList> TakeArchived(const SurveyedFile& file,
                                        const std::vector<const SurveyedFile*>& lists, size_t at) {
    std::optional<ListDate> date = StatedDate(file.lines[0]);
    if (!date) {
      Refuse(file, "the list it holds states no date", kArchiveUnreadable);
      return std::nullopt;
    }
    UnpackedList unpacked(fs_, file);
    ListCrc crc;
    PlannedList planned;
    try {
      if (run_.dry_run) {
        CheckArchivedInMemory(file, crc, planned);
      } else {
        unpacked.Unpack();
        crc = CheckListFile(fs_, unpacked.host_name());
      }
    } catch (const RunError& error) {
      if (error.code() != kArchiveUnreadable) throw;
      Refuse(file, error.reason(), kArchiveUnreadable);
      return std::nullopt;
    }
    std::optional<Text> why = Incomplete(crc, OlderLines(lists, at));
    if (why) {
      Refuse(file, "the list it holds " + *why, kNodeDiffDoesNotFit);
      return std::nullopt;
    }
    // Named by its date, as a built list is: a day number that disagrees with the date could name
    // an older list, the one the run would start from among them, and the unpacked list would
    // replace it.
    Text name = ListNameForDay(base_, DayOfYear(*date));
    StartList taken = Chosen(name, true, NewestBy(file), file);
    if (run_.dry_run) {
      taken.planned = std::move(planned);
      return taken;
    }
    run_.console.PrintText("Unpacking ");
    run_.console.PrintText(file.name);
    run_.console.PrintText(" to make ");
    run_.console.PrintText(name);
    run_.console.EndLine();
    unpacked.NameAs(fs_.names().Resolve(name));
    return taken;
  }

  void Refuse(const SurveyedFile& file, const Text& why, int code) {
    refused_.push_back({ShownName(file), why, code});
  }

  RunContext& run_;
  GuardedFileSystem& fs_;
  const Text& base_;
  const std::optional<RecordedList>& known_;
  std::vector<Refusal>& refused_;
};

}  // namespace

Text ListBase(const Text& name) {
  size_t length = name.size();
  bool has_day = length > 4 && name[length - 4] == '.' && IsDigit(name[length - 3]) &&
                 IsDigit(name[length - 2]) && IsDigit(name[length - 1]);
  return has_day ? name.substr(0, length - 4) : name;
}

Text ListNameForDay(const Text& base, int day_number) {
  return base + "." + DayNumberText(static_cast<int16_t>(day_number));
}

Survey SurveyDirectory(RunContext& run, const Text& base) {
  GuardedFileSystem& fs = run.channels.fs();
  // A directory that cannot be searched fails on the lists it should hold.
  Text lists = base + ".???";
  Directory directory = NamingFile(lists, [&] { return DirectoryOfBase(fs, base); });
  Survey survey;
  for (const DirectoryEntry& entry :
       NamingFile(lists, [&] { return FilesIn(fs, directory, survey); })) {
    SurveyFile(fs, directory, entry, survey);
  }
  return survey;
}

std::optional<StartList> TakeStartList(RunContext& run, const Text& base, const Survey& survey,
                                       const std::optional<RecordedList>& known,
                                       std::vector<Refusal>& refused) {
  Text upper_base = UpperCase(LastComponent(base));
  std::vector<const SurveyedFile*> lists;
  for (const SurveyedFile& file : survey.files) {
    if (IsListOfBase(file, upper_base)) lists.push_back(&file);
  }
  std::stable_sort(lists.begin(), lists.end(), [](const SurveyedFile* a, const SurveyedFile* b) {
    return RankOf(*a) > RankOf(*b);
  });
  if (lists.empty()) throw RunError::OnFile(kFileNotFound, base + ".???");
  return StartListChoice(run, base, known, refused).Take(lists);
}

Text NameOfBuiltList(RunContext& run, const Text& base, const Text& current_first_line,
                     const BuiltList& built) {
  auto refuse = [&](const Text& why) { return RunError::WithReason(kNodeDiffDoesNotFit, why); };
  std::optional<ListDate> date = StatedDate(built.first_line);
  if (!date) throw refuse("the list it makes states no date");
  std::optional<ListDate> current = StatedDate(current_first_line);
  if (current && DayCount(*date) <= DayCount(*current)) {
    throw refuse("the list it makes is dated no later than the list it is made from");
  }
  if (DayCount(*date) > TomorrowsDay(run))
    throw refuse("the list it makes is dated after tomorrow");
  if (!StatedCrc(built.first_line) && 2 * built.lines < built.old_lines) {
    throw refuse("the list it makes states no CRC and has " + std::to_string(built.lines) +
                 " lines of the " + std::to_string(built.old_lines) + " before it (cut short?)");
  }
  // Named by its date, which was just judged: a day number that disagrees with the date could
  // name the list it is made from, or an older one, and the new list would replace it.
  return ListNameForDay(base, DayOfYear(*date));
}

std::vector<NodeDiffNames> FittingNodeDiffs(const Survey& survey, const Text& list_name,
                                            const Text& first_line) {
  std::vector<NodeDiffNames> named;
  std::vector<NodeDiffNames> others;
  std::vector<NodeDiffNames> pointed_to = NamedNodeDiffs(list_name);
  for (const SurveyedFile& file : survey.files) {
    if (!IsNodeDiff(file) || file.lines[0] != first_line) continue;
    NodeDiffNames names;
    names.diff_name = file.name;
    names.old_name = list_name;
    names.archived_member = file.member;
    // Where the build makes the list before it is named after the first line it wrote.
    names.new_name = ListBase(list_name) + ".new";
    bool is_pointed_to =
        std::any_of(pointed_to.begin(), pointed_to.end(), [&](const NodeDiffNames& p) {
          return UpperCase(LastComponent(p.diff_name)) == UpperCase(LastComponent(file.name));
        });
    (is_pointed_to ? named : others).push_back(std::move(names));
  }
  named.insert(named.end(), others.begin(), others.end());
  return named;
}

std::vector<Refusal> UnreadableCandidates(const Survey& survey, const Text& base,
                                          const Text& list_name) {
  Text upper_base = UpperCase(LastComponent(base));
  std::vector<NodeDiffNames> pointed_to = NamedNodeDiffs(list_name);
  auto awaited = [&](const Text& file) {
    Text name = UpperCase(LastComponent(file));
    return NamedLikeList(name, upper_base) || NamedLikeArchivedList(name, upper_base) ||
           std::any_of(pointed_to.begin(), pointed_to.end(), [&](const NodeDiffNames& names) {
             return UpperCase(LastComponent(names.diff_name)) == name;
           });
  };
  std::vector<Refusal> named;
  for (const Refusal& unreadable : survey.unreadable) {
    if (awaited(unreadable.file)) named.push_back(unreadable);
  }
  return named;
}

std::vector<const SurveyedFile*> LaterNodeDiffs(const Survey& survey, const Text& first_line) {
  std::optional<Text> network = NetworkOf(first_line);
  std::optional<ListDate> date = StatedDate(first_line);
  std::vector<const SurveyedFile*> later;
  if (!network || !date) return later;
  for (const SurveyedFile& file : survey.files) {
    if (!IsNodeDiff(file) || NetworkOf(file.lines[0]) != network) continue;
    std::optional<ListDate> from = StatedDate(file.lines[0]);
    if (from && DayCount(*from) > DayCount(*date)) later.push_back(&file);
  }
  std::stable_sort(later.begin(), later.end(), [](const SurveyedFile* a, const SurveyedFile* b) {
    return DayCount(*StatedDate(a->lines[0])) < DayCount(*StatedDate(b->lines[0]));
  });
  return later;
}

FileKind KindOf(const SurveyedFile& file, const Text& base) {
  if (IsListOfBase(file, UpperCase(LastComponent(base)))) return FileKind::kListOfBase;
  if (IsNodeDiff(file)) return FileKind::kNodeDiff;
  if (IsFullList(file) && StatedDate(file.lines[0])) return FileKind::kOtherList;
  if (!file.lines.empty() && IsSmallList(file.lines[0])) return FileKind::kSmallList;
  return FileKind::kNoList;
}

Text ShownName(const SurveyedFile& file) {
  return file.member.empty() ? file.name : file.name + " (" + file.member + ")";
}

std::optional<Text> FirstLine(Channels& channels, const Text& name) {
  channels.OpenChannel(kSearchChannel, name, OpenMode::kInput);
  return TakeFirstLine(channels, kSearchChannel);
}

std::optional<int64_t> ModifiedTime(GuardedFileSystem& fs, const Text& name) {
  std::string host = fs.names().Resolve(name);
  std::string last = LastComponent(host);
  auto named = [&last](std::string_view name) { return name == last; };
  for (const DirectoryEntry& entry : fs.List(DirectoryOf(host), named)) return entry.modified;
  return std::nullopt;
}

}  // namespace zelta
