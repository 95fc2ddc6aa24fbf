#include "nodelist/node_diff.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/crc16.h"
#include "base/paths.h"
#include "files/archive_member.h"
#include "files/channel_numbers.h"
#include "files/name_resolver.h"
#include "files/staged_file.h"
#include "host/system_error.h"
#include "nodelist/diff_numbers.h"
#include "nodelist/list_crc.h"
#include "settings/config_file.h"

namespace zelta {

namespace {

constexpr int kDaysPerDiff = 7;
constexpr int kDaysInYear = 365;
constexpr std::string_view kLineEnd = "\r\n";

void ShowApplying(Console& console, const NodeDiffNames& names) {
  console.PrintText("Applying ");
  console.PrintText(names.diff_name);
  console.PrintText(" to ");
  console.PrintText(names.old_name);
  console.PrintText(" to make ");
  console.PrintText(names.new_name);
  console.EndLine();
  // The build shows nothing until it is done.
  console.ShowNow();
}

// The old nodelist, read strictly forward. Its first line was read to compare it with the
// nodediff's and is held until a command takes it.
class OldList {
 public:
  OldList(Channels& channels, Text first_line)
      : channels_(channels), first_line_(std::move(first_line)) {}

  // Into `line`, whose room is used again: a build allocates nothing per line.
  void ReadLine(Text& line) {
    ++lines_;
    if (!held_) return channels_.ReadLine(kOldChannel, line);
    held_ = false;
    line = std::move(first_line_);
  }
  bool AtEnd() { return !held_ && channels_.AtEnd(kOldChannel); }
  int64_t lines() const { return lines_; }

 private:
  Channels& channels_;
  Text first_line_;
  bool held_ = true;
  int64_t lines_ = 0;
};

// The new nodelist as its lines are written: its first line, with the CRC that line states, the
// CRC of the lines after it, worked out as they go out, and how many bytes it holds. Without
// channels the lines are only counted, as a check that writes nothing does.
class NewList {
 public:
  explicit NewList(Channels* channels) : channels_(channels) {}

  void WriteLine(const Text& line) {
    if (channels_ != nullptr) channels_->WriteLine(kNewChannel, line);
    ++lines_;
    bytes_ += static_cast<int64_t>(line.size() + kLineEnd.size());
    if (lines_ == 1) {
      first_line_ = line;
      stated_ = StatedCrc(line);
      return;
    }
    crc_.Add(line);
    crc_.Add(kLineEnd);
  }
  std::optional<int> stated() const { return stated_; }
  int computed() { return crc_.value(); }
  const Text& first_line() const { return first_line_; }
  int64_t lines() const { return lines_; }
  int64_t bytes() const { return bytes_; }

 private:
  Channels* channels_;
  int64_t lines_ = 0;
  int64_t bytes_ = 0;
  Text first_line_;
  std::optional<int> stated_;
  BlockCrc16 crc_;
};

// Moves `count` lines of the old nodelist to the new one, or drops them.
void TakeOldLines(OldList& old_list, NewList& new_list, int count, bool keep) {
  Text line;
  for (int i = 0; i < count; ++i) {
    old_list.ReadLine(line);
    if (keep) new_list.WriteLine(line);
  }
}

// Lower-case letters are no commands, and an "A" block's data lines are never read as commands.
void CarryOutCommand(Channels& channels, OldList& old_list, NewList& new_list,
                     const Text& command_line) {
  char command = command_line.empty() ? '\0' : command_line.front();
  switch (command) {
    case ';':
      new_list.WriteLine(command_line);
      break;
    case 'A':
      for (int i = CommandCount(command_line); i > 0; --i) {
        new_list.WriteLine(channels.ReadLine(kDiffChannel));
      }
      break;
    case 'C':
      TakeOldLines(old_list, new_list, CommandCount(command_line), true);
      break;
    case 'D':
      TakeOldLines(old_list, new_list, CommandCount(command_line), false);
      break;
    default:
      break;
  }
}

int16_t NewDayNumber(const Text& nodelist_name) {
  return ToWhole(kDaysPerDiff + NumericValue(RightPart(nodelist_name, 3)));
}

NodeDiffNames NamesForDay(const Text& nodelist_name, int16_t day_number) {
  int length = TextLength(nodelist_name);
  Text day_text = DayNumberText(day_number);
  NodeDiffNames names;
  names.diff_name = JoinText(JoinText(LeftPart(nodelist_name, length - 8), "DIFF."), day_text);
  names.old_name = nodelist_name;
  names.new_name = JoinText(LeftPart(nodelist_name, length - 3), day_text);
  return names;
}

RunError FirstLineDoesNotFit(const NodeDiffNames& names) {
  return RunError::WithReason(
      kNodeDiffDoesNotFit,
      names.diff_name + ": its first line is not the first line of " + names.old_name + ".");
}

RunError CrcDoesNotHold(const NodeDiffNames& names, NewList& new_list) {
  return RunError::WithReason(kNodeDiffDoesNotFit,
                              names.new_name + ": CRC " + FiveDigits(new_list.computed()) +
                                  " computed, " + FiveDigits(*new_list.stated()) +
                                  " stated in its first line.");
}

bool NameIsTaken(Channels& channels, const Text& name) {
  GuardedFileSystem& fs = channels.fs();
  return NamingFile(name, [&] { return fs.Kind(fs.names().Resolve(name)) != EntryKind::kMissing; });
}

std::vector<NodeDiffNames> Taken(Channels& channels, const std::vector<NodeDiffNames>& candidates) {
  std::vector<NodeDiffNames> taken;
  for (const NodeDiffNames& names : candidates) {
    if (NameIsTaken(channels, names.diff_name)) taken.push_back(names);
  }
  return taken;
}

// Next year's nodediffs in the order they are tried: a leap year's day 366 comes before day 365
// of a common year.
std::vector<NodeDiffNames> NextYearNames(const Text& nodelist_name, int16_t day_number) {
  std::vector<NodeDiffNames> names;
  if (day_number <= kDaysInYear) return names;
  for (int days_in_year : {kDaysInYear + 1, kDaysInYear}) {
    names.push_back(NamesForDay(nodelist_name, static_cast<int16_t>(day_number - days_in_year)));
  }
  return names;
}

// The archives a nodediff may come in: its name with the extension's first character replaced by
// the archiver's letter, ZIP's first (NODEDIFF.130 gives NODEDIFF.Z30, .A30, .L30, .R30, .J30).
std::vector<NodeDiffNames> ArchiveNames(const std::vector<NodeDiffNames>& plain) {
  std::vector<NodeDiffNames> archives;
  for (const NodeDiffNames& names : plain) {
    int length = TextLength(names.diff_name);
    for (char letter : kArchiveLetters) {
      NodeDiffNames archive = names;
      archive.diff_name = JoinText(JoinText(LeftPart(names.diff_name, length - 3), Text(1, letter)),
                                   RightPart(names.diff_name, 2));
      archive.archived_member = LastComponent(names.diff_name);
      archives.push_back(std::move(archive));
    }
  }
  return archives;
}

// What a nodediff is held against before it is applied: the old nodelist's first line and, for an
// archived nodediff, the old nodelist's size.
struct OldListHead {
  Text first_line;
  int64_t size = 0;
};

OldListHead ReadOldListHead(Channels& channels, const Text& old_name, bool with_size) {
  channels.OpenChannel(kOldChannel, old_name, OpenMode::kInput);
  OldListHead head;
  if (with_size) head.size = channels.FileLength(kOldChannel);
  std::optional<Text> first_line = TakeFirstLine(channels, kOldChannel);
  if (!first_line) throw RunError::OnFile(kInputPastEnd, old_name);
  head.first_line = std::move(*first_line);
  return head;
}

// A week's nodediff is a few per cent of its list (1.2 to 1.4 in the real ones), and even one that
// rebuilt the whole list would be about the list's size: a member larger than this is no nodediff
// of the list, and unpacking it could fill the disk. The megabyte is for a list that is still
// small.
int64_t LargestMember(int64_t old_list_size) {
  constexpr int64_t kTimesTheList = 16;
  constexpr int64_t kMegabyte = int64_t{1} << 20;
  return kTimesTheList * old_list_size + kMegabyte;
}

RunError MemberTooLarge(const NodeDiffNames& names) {
  return RunError::WithReason(
      kArchiveUnreadable,
      names.diff_name + ": its member is larger than any nodediff of this list.");
}

// A nodediff unpacked from its archive into a file beside it, under a hidden name of the run's
// own. The name goes as soon as the nodediff's channel holds the file open, or with the object
// when anything fails before: no run leaves the file behind.
class UnpackedNodeDiff {
 public:
  UnpackedNodeDiff(Channels& channels, NodeDiffNames names)
      : channels_(channels), fs_(channels.fs()), names_(std::move(names)) {}
  ~UnpackedNodeDiff() {
    if (out_ >= 0) fs_.CloseQuietly(out_);
    if (!host_name_.empty()) fs_.RemoveQuietly(host_name_);
  }
  UnpackedNodeDiff(const UnpackedNodeDiff&) = delete;
  UnpackedNodeDiff& operator=(const UnpackedNodeDiff&) = delete;

  // Unpacks the member once, its first line first: false, with nothing left, when that line is
  // not the old nodelist's (an empty member has none), and 66 (kArchiveUnreadable) once the member
  // grows larger than any nodediff of the old nodelist.
  bool Unpack(const OldListHead& old) {
    int64_t largest = LargestMember(old.size);
    int64_t written = 0;
    std::optional<bool> fits;
    NamingFile(names_.diff_name, [&] {
      std::string archive = fs_.names().Resolve(names_.diff_name);
      Create(archive);
      ReadMember(fs_, archive, names_.diff_name, names_.archived_member,
                 [&](std::string_view bytes) {
                   if (written + static_cast<int64_t>(bytes.size()) > largest)
                     throw MemberTooLarge(names_);
                   Write(bytes);
                   written += static_cast<int64_t>(bytes.size());
                   // A line's worth of bytes decides the first line: the rest is unpacked only for
                   // a fit.
                   if (!fits && written > kMaxLineLength) fits = FirstLineIs(old.first_line);
                   return fits.value_or(true);
                 });
      fs_.Close(std::exchange(out_, -1));
    });
    if (!fits) fits = FirstLineIs(old.first_line);
    if (!*fits) Remove();
    return *fits;
  }

  // Opens the unpacked nodediff on channel `number`, where a failure names the archive.
  void OpenOn(int number) {
    channels_.OpenChannel(number, host_name_, OpenMode::kInput);
    channels_.NameFileAs(number, names_.diff_name);
    Remove();
  }

 private:
  void Create(const std::string& archive) {
    std::string name = FreeHiddenName(fs_, archive);
    out_ = fs_.Open(name, OpenFor::kCreatingExclusive);
    host_name_ = name;
  }

  void Write(std::string_view bytes) {
    if (fs_.Write(out_, bytes.data(), bytes.size()) < bytes.size()) throw PartWriteError();
  }

  // Read through a channel of its own, as the build will read it.
  bool FirstLineIs(const Text& first_line) {
    channels_.OpenChannel(kDiffChannel, host_name_, OpenMode::kInput);
    channels_.NameFileAs(kDiffChannel, names_.diff_name);
    return TakeFirstLine(channels_, kDiffChannel) == first_line;
  }

  void Remove() {
    NamingFile(names_.diff_name, [&] { fs_.Remove(host_name_); });
    host_name_.clear();
  }

  Channels& channels_;
  GuardedFileSystem& fs_;
  NodeDiffNames names_;
  std::string host_name_;
  int out_ = -1;
};

// The nodediff a run applies; an archived one's member once it is unpacked.
struct ChosenNodeDiff {
  NodeDiffNames names;
  std::unique_ptr<UnpackedNodeDiff> unpacked;
};

void OpenChosen(Channels& channels, ChosenNodeDiff& chosen, int number) {
  if (chosen.unpacked) return chosen.unpacked->OpenOn(number);
  channels.OpenRegularInput(number, chosen.names.diff_name);
}

// The first of the nodediffs (all plain or all archived) whose first line is the old nodelist's;
// 65 (kNodeDiffDoesNotFit) for the first when none is. A fitting archive's member is unpacked for
// the build.
ChosenNodeDiff FirstThatFits(Channels& channels, const std::vector<NodeDiffNames>& candidates) {
  bool archived = !candidates.front().archived_member.empty();
  OldListHead old = ReadOldListHead(channels, candidates.front().old_name, archived);
  for (const NodeDiffNames& candidate : candidates) {
    if (archived) {
      auto unpacked = std::make_unique<UnpackedNodeDiff>(channels, candidate);
      if (unpacked->Unpack(old)) return {candidate, std::move(unpacked)};
      continue;
    }
    channels.OpenRegularInput(kDiffChannel, candidate.diff_name);
    if (TakeFirstLine(channels, kDiffChannel) == old.first_line) return {candidate, nullptr};
  }
  throw FirstLineDoesNotFit(candidates.front());
}

// A nodediff's first line is a copy of the first line of the nodelist it was made for. Reads both
// and gives the old one, to be held for the commands, when they are the same.
std::optional<Text> FirstLinesMatch(Channels& channels) {
  Text diff_first_line = channels.ReadLine(kDiffChannel);
  Text old_first_line = channels.ReadLine(kOldChannel);
  if (diff_first_line != old_first_line) return std::nullopt;
  return old_first_line;
}

void CarryOutCommands(Channels& channels, OldList& old_list, NewList& new_list) {
  while (!channels.AtEnd(kDiffChannel)) {
    CarryOutCommand(channels, old_list, new_list, channels.ReadLine(kDiffChannel));
  }
}

// An archive chosen by its name alone (the day's own) has its member unpacked for the build, or to
// be read.
void UnpackForTheBuild(Channels& channels, ChosenNodeDiff& chosen) {
  const NodeDiffNames& names = chosen.names;
  OldListHead old = ReadOldListHead(channels, names.old_name, true);
  chosen.unpacked = std::make_unique<UnpackedNodeDiff>(channels, names);
  if (!chosen.unpacked->Unpack(old)) throw FirstLineDoesNotFit(names);
}

// The name the new list takes once it is complete: the one its names give, or, in an update, the
// one that follows from what the build wrote.
using NameForBuiltList = std::function<Text(const BuiltList&)>;

// A nodelist called NODEDIFF.123 would have its new list replace the nodediff it is read from.
void RefuseReplacingTheNodeDiff(const Text& new_name, const NodeDiffNames& names) {
  if (UpperCase(new_name) == UpperCase(names.diff_name)) {
    throw RunError::OnFile(kAccessDenied, new_name);
  }
}

// Writes the new nodelist from the nodediff and the old nodelist, open on their channels, and
// gives its name and where its data ends.
WrittenList BuildNewNodelist(Channels& channels, ChosenNodeDiff& chosen,
                             const NameForBuiltList& name_for = nullptr) {
  const NodeDiffNames& names = chosen.names;
  if (!names.archived_member.empty() && !chosen.unpacked) UnpackForTheBuild(channels, chosen);
  OpenChosen(channels, chosen, kDiffChannel);
  channels.OpenChannel(kOldChannel, names.old_name, OpenMode::kInput);
  RefuseReplacingTheNodeDiff(names.new_name, names);
  // A build that fails halfway must not leave a short file under the new name, where next week's
  // run would take it for a real nodelist: the file gets its name only once it is complete.
  channels.OpenChannelStaged(kNewChannel, names.new_name);
  std::optional<Text> old_first_line = FirstLinesMatch(channels);
  if (!old_first_line) throw FirstLineDoesNotFit(names);
  OldList old_list(channels, std::move(*old_first_line));
  NewList new_list(&channels);
  CarryOutCommands(channels, old_list, new_list);
  channels.CloseChannel(kDiffChannel);
  if (new_list.stated()) {
    if (new_list.computed() != *new_list.stated()) throw CrcDoesNotHold(names, new_list);
    // A real nodediff consumes every line of the list it was made for. Lines left over are what an
    // earlier include scan appended, and this run's scan appends them again.
  } else {
    // Old lines that no command consumed end the new nodelist.
    Text line;
    while (!old_list.AtEnd()) {
      old_list.ReadLine(line);
      new_list.WriteLine(line);
    }
  }
  Text new_name = names.new_name;
  if (name_for) {
    new_name = name_for({new_list.first_line(), new_list.lines(), old_list.lines()});
    RefuseReplacingTheNodeDiff(new_name, names);
    channels.RetargetStaged(kNewChannel, new_name);
  }
  WrittenList written{new_name, channels.HostName(kNewChannel), WrittenWhole(new_list.bytes()),
                      true};
  channels.CommitChannel(kNewChannel);
  channels.CloseAll();
  return written;
}

ChosenNodeDiff Choose(Channels& channels, const Text& nodelist_name) {
  int16_t day_number = NewDayNumber(nodelist_name);
  NodeDiffNames names = NamesForDay(nodelist_name, day_number);
  if (NameIsTaken(channels, names.diff_name)) return {names, nullptr};
  std::vector<NodeDiffNames> next_year = NextYearNames(nodelist_name, day_number);
  std::vector<NodeDiffNames> plain = Taken(channels, next_year);
  if (!plain.empty()) return FirstThatFits(channels, plain);
  // No plain file has any of the names: the archives of the same days, in the same order.
  std::vector<NodeDiffNames> archived = Taken(channels, ArchiveNames({names}));
  if (!archived.empty()) return {archived.front(), nullptr};
  archived = Taken(channels, ArchiveNames(next_year));
  if (!archived.empty()) return FirstThatFits(channels, archived);
  // Without any, the build opens the day's own nodediff and finds it missing.
  return {names, nullptr};
}

}  // namespace

// The three characters that end the new names: the last three digits of the day number, with
// leading zeros below 100 (5 gives "005"; -5, from a day text such as "-12", gives "-05").
Text DayNumberText(int16_t day_number) {
  Text number = NumberText(day_number);
  if (TextLength(number) >= 4) return RightPart(number, 3);
  // The rest of the run takes the last three characters of the nodelist name as its extension.
  char padded[8];
  if (day_number < 0) {
    std::snprintf(padded, sizeof padded, "-%02d", -day_number);
  } else {
    std::snprintf(padded, sizeof padded, "%03d", day_number);
  }
  return padded;
}

void OpenNodeDiff(Channels& channels, const NodeDiffNames& names, int number) {
  ChosenNodeDiff chosen{names, nullptr};
  if (!names.archived_member.empty()) UnpackForTheBuild(channels, chosen);
  OpenChosen(channels, chosen, number);
}

std::vector<NodeDiffNames> NamedNodeDiffs(const Text& nodelist_name) {
  if (TextLength(nodelist_name) < 8) return {};
  int16_t day_number = NewDayNumber(nodelist_name);
  std::vector<NodeDiffNames> plain = {NamesForDay(nodelist_name, day_number)};
  for (NodeDiffNames& names : NextYearNames(nodelist_name, day_number)) plain.push_back(names);
  std::vector<NodeDiffNames> named = plain;
  for (NodeDiffNames& names : ArchiveNames(plain)) named.push_back(names);
  return named;
}

void BuildNodeDiff(RunContext& run, const NodeDiffNames& names) {
  ShowApplying(run.console, names);
  ChosenNodeDiff chosen{names, nullptr};
  BuildNewNodelist(run.channels, chosen);
}

Text BuildAndName(RunContext& run, const NodeDiffNames& names,
                  const std::function<Text(const BuiltList&)>& name_for) {
  Console& console = run.console;
  console.PrintText("Applying ");
  console.PrintText(names.diff_name);
  console.PrintText(" to ");
  console.PrintText(names.old_name);
  console.ShowNow();
  ChosenNodeDiff chosen{names, nullptr};
  try {
    Text new_name = BuildNewNodelist(run.channels, chosen, name_for).name;
    console.PrintText(" to make ");
    console.PrintText(new_name);
    console.EndLine();
    return new_name;
  } catch (const RunError&) {
    run.channels.CloseAll();
    console.PrintText(": passed over");
    console.EndLine();
    throw;
  }
}

NodeDiffNames FormNodeDiffNames(const Text& nodelist_name) {
  return NamesForDay(nodelist_name, NewDayNumber(nodelist_name));
}

NodeDiffNames ChooseNodeDiff(Channels& channels, const Text& nodelist_name) {
  return Choose(channels, nodelist_name).names;
}

NodeDiffFit CheckNodeDiff(Channels& channels, const Text& diff_name, const Text& old_name) {
  channels.OpenRegularInput(kDiffChannel, diff_name);
  channels.OpenChannel(kOldChannel, old_name, OpenMode::kInput);
  NodeDiffFit fit;
  std::optional<Text> old_first_line = FirstLinesMatch(channels);
  fit.first_line_fits = old_first_line.has_value();
  if (fit.first_line_fits) {
    OldList old_list(channels, std::move(*old_first_line));
    NewList new_list(nullptr);
    CarryOutCommands(channels, old_list, new_list);
    fit.stated = new_list.stated();
    fit.computed = new_list.computed();
  }
  channels.CloseAll();
  return fit;
}

std::optional<Text> ApplyNodeDiff(RunContext& run) {
  Channels& channels = run.channels;
  channels.OpenChannel(kConfigChannel, kConfigFileName, OpenMode::kInput);
  run.console.PrintText("Checking .CFG");
  run.console.EndLine();
  bool found = ScanDirective(channels, "APPLY DIFF");
  channels.CloseChannel(kConfigChannel);
  if (!found) return std::nullopt;
  run.console.PrintText("ZELTA will apply Nodediff.");
  run.console.EndLine();
  ChosenNodeDiff chosen = Choose(channels, run.nodelist_name);
  ShowApplying(run.console, chosen.names);
  run.written_list = BuildNewNodelist(channels, chosen);
  return chosen.names.new_name;
}

}  // namespace zelta
