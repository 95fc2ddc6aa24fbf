#include "nodelist/node_diff.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/crc16.h"
#include "base/digest.h"
#include "base/paths.h"
#include "files/archive_member.h"
#include "files/channel_numbers.h"
#include "files/line_splitter.h"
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

// Where the lines of a list being made go, one at a time.
class ListLines {
 public:
  virtual ~ListLines() = default;
  virtual void WriteLine(const Text& line) = 0;
};

// Where a nodediff's lines, or a list's, are read from: a channel, or bytes held in memory.
class LineSource {
 public:
  virtual ~LineSource() = default;
  virtual bool AtEnd() = 0;
  // Into `line`, whose room is used again: a build allocates nothing per line.
  virtual void ReadLine(Text& line) = 0;
};

class ChannelLines : public LineSource {
 public:
  ChannelLines(Channels& channels, int number) : channels_(channels), number_(number) {}
  bool AtEnd() override { return channels_.AtEnd(number_); }
  void ReadLine(Text& line) override { channels_.ReadLine(number_, line); }

 private:
  Channels& channels_;
  int number_;
};

// Bytes split as a channel splits its file's: the data ends at the first end mark, or where the
// bytes end, as an end mark would end it.
class HeldLines : public LineSource {
 public:
  HeldLines(std::string_view bytes, Text name) : name_(std::move(name)) {
    bytes_.reserve(bytes.size() + 1);
    bytes_.append(bytes);
    bytes_.push_back(kEndMark);
  }
  bool AtEnd() override { return bytes_[next_] == kEndMark; }
  void ReadLine(Text& line) override {
    line.clear();
    LineSplitter lines;
    LineSplitter::Step step = lines.Take(std::string_view(bytes_).substr(next_), line);
    next_ += step.used;
    if (step.outcome != LineSplitter::Outcome::kLine) {
      throw RunError::OnFile(kInputPastEnd, name_);
    }
  }

 private:
  std::string bytes_;
  size_t next_ = 0;
  Text name_;
};

// The new nodelist as its lines are made: its first line, with the CRC that line states, the CRC
// of the lines after it, worked out as they go, its size and, when `digested`, its digest as a
// build writes it (only a dry run's plan asks for that: the build's own lines go without it).
// Each line goes on to `next`, when there is one: the file being built, or the next nodediff.
class NewList : public ListLines {
 public:
  explicit NewList(ListLines* next, bool digested = false) : next_(next) {
    if (digested) digest_.emplace();
  }

  void WriteLine(const Text& line) override {
    if (next_ != nullptr) next_->WriteLine(line);
    ++lines_;
    bytes_ += static_cast<int64_t>(line.size() + kLineEnd.size());
    if (digest_) {
      digest_->Add(line);
      digest_->Add(kLineEnd);
    }
    if (lines_ == 1) {
      first_line_ = line;
      stated_ = StatedCrc(line);
      return;
    }
    crc_.Add(line);
    crc_.Add(kLineEnd);
  }
  std::optional<int> stated() const { return stated_; }
  int computed() const { return crc_.value(); }
  const Text& first_line() const { return first_line_; }
  int64_t lines() const { return lines_; }
  int64_t bytes() const { return bytes_; }
  Text digest() const { return HexDigits(digest_->value()); }

 private:
  ListLines* next_;
  int64_t lines_ = 0;
  int64_t bytes_ = 0;
  Text first_line_;
  std::optional<int> stated_;
  BlockCrc16 crc_;
  std::optional<Digest> digest_;
};

// Writes each line to a channel's file.
class ChannelWriter : public ListLines {
 public:
  ChannelWriter(Channels& channels, int number) : channels_(channels), number_(number) {}
  void WriteLine(const Text& line) override { channels_.WriteLine(number_, line); }

 private:
  Channels& channels_;
  int number_;
};

// One nodediff carried out on the lines of the list it was made for, handed to it one at a time
// and in order; the lines of the list it makes go to `out`. The lines come from the old file in a
// build, or, in a dry run, from the nodediff before it. Lower-case letters are no commands, and an
// "A" block's data lines are never read as commands.
class NodeDiffCommands {
 public:
  // `with_tail`: the old lines that no command consumed end a list that states no CRC, as a
  // build makes it; a check of the nodediff itself looks at what its commands make.
  NodeDiffCommands(LineSource& diff, NewList& out, bool with_tail = true)
      : diff_(diff), out_(out), with_tail_(with_tail) {}

  // A nodediff's first line is a copy of the first line of the nodelist it was made for: reads
  // it, then the old list's, and gives false when they differ. That line is then the old list's
  // first, held for the commands.
  bool Begin(const std::function<Text()>& read_old_first_line) {
    diff_.ReadLine(line_);
    Text old_first_line = read_old_first_line();
    if (line_ != old_first_line) return false;
    if (Wants()) Take(old_first_line);
    return true;
  }

  // True while the next line of the old list has a use: a command copies or drops it, or, once
  // the commands are done, a new list that states no CRC ends with the old lines no command
  // consumed. A real nodediff consumes every line of the list it was made for; lines left over
  // are what an earlier include scan appended, and this run's scan appends them again.
  bool Wants() {
    Advance();
    return waiting_ > 0 || (done_ && with_tail_ && !out_.stated());
  }

  void Take(const Text& line) {
    ++old_lines_;
    if (waiting_ == 0) return out_.WriteLine(line);
    --waiting_;
    if (copying_) out_.WriteLine(line);
  }

  // The old list has ended: a command still waiting for its lines reads past its end.
  void End(const Text& old_name) {
    Advance();
    if (waiting_ > 0) throw RunError::OnFile(kInputPastEnd, old_name);
  }

  int64_t old_lines() const { return old_lines_; }

 private:
  // Carries out commands until one waits for old lines, or the nodediff ends.
  void Advance() {
    while (waiting_ == 0 && !done_) {
      if (diff_.AtEnd()) {
        done_ = true;
        return;
      }
      diff_.ReadLine(line_);
      char command = line_.empty() ? '\0' : line_.front();
      switch (command) {
        case ';':
          out_.WriteLine(line_);
          break;
        case 'A':
          for (int i = CommandCount(line_); i > 0; --i) {
            diff_.ReadLine(data_);
            out_.WriteLine(data_);
          }
          break;
        case 'C':
        case 'D':
          copying_ = command == 'C';
          waiting_ = std::max(0, static_cast<int>(CommandCount(line_)));
          break;
        default:
          break;
      }
    }
  }

  LineSource& diff_;
  NewList& out_;
  bool with_tail_;
  Text line_;
  Text data_;
  int waiting_ = 0;
  bool copying_ = false;
  bool done_ = false;
  int64_t old_lines_ = 0;
};

// Hands the old list's lines, after its first, to the commands for as long as they have a use.
void FeedOldLines(LineSource& old_list, const Text& old_name, NodeDiffCommands& commands) {
  Text line;
  while (commands.Wants() && !old_list.AtEnd()) {
    old_list.ReadLine(line);
    commands.Take(line);
  }
  commands.End(old_name);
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

// The list a nodediff makes must hold the CRC its first line states.
void ThrowUnlessCrcHolds(const NodeDiffNames& names, const NewList& new_list) {
  if (!new_list.stated() || new_list.computed() == *new_list.stated()) return;
  throw RunError::WithReason(kNodeDiffDoesNotFit,
                             names.new_name + ": CRC " + FiveDigits(new_list.computed()) +
                                 " computed, " + FiveDigits(*new_list.stated()) +
                                 " stated in its first line.");
}

bool NameIsTaken(Channels& channels, const Text& name) {
  GuardedFileSystem& fs = channels.fs();
  return KindOfNamed(fs, name) != EntryKind::kMissing;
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
  ChannelLines diff(channels, kDiffChannel);
  ChannelLines old_list(channels, kOldChannel);
  ChannelWriter file(channels, kNewChannel);
  NewList new_list(&file);
  NodeDiffCommands commands(diff, new_list);
  if (!commands.Begin([&] { return channels.ReadLine(kOldChannel); })) {
    throw FirstLineDoesNotFit(names);
  }
  FeedOldLines(old_list, names.old_name, commands);
  channels.CloseChannel(kDiffChannel);
  ThrowUnlessCrcHolds(names, new_list);
  Text new_name = names.new_name;
  if (name_for) {
    new_name = name_for({new_list.first_line(), new_list.lines(), commands.old_lines()});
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

namespace {

// Hands the lines one list of a chain makes to the nodediff applied to it next.
class NextNodeDiff : public ListLines {
 public:
  NextNodeDiff(NodeDiffCommands& commands, const NodeDiffNames& names)
      : commands_(commands), names_(names) {}

  void WriteLine(const Text& line) override {
    if (!begun_) {
      begun_ = true;
      if (!commands_.Begin([&] { return line; })) throw FirstLineDoesNotFit(names_);
      return;
    }
    if (commands_.Wants()) commands_.Take(line);
  }

  // The list it is applied to has ended: one without a first line ends as a build reading it does.
  void End() {
    if (!begun_) throw RunError::OnFile(kInputPastEnd, names_.old_name);
    commands_.End(names_.old_name);
  }

 private:
  NodeDiffCommands& commands_;
  const NodeDiffNames& names_;
  bool begun_ = false;
};

// An archived nodediff's member, read into memory within the bound of an unpacked one.
std::string HeldMember(GuardedFileSystem& fs, const NodeDiffNames& names, int64_t old_list_size) {
  int64_t largest = LargestMember(old_list_size);
  std::string held;
  NamingFile(names.diff_name, [&] {
    ReadMember(fs, fs.names().Resolve(names.diff_name), names.diff_name, names.archived_member,
               [&](std::string_view bytes) {
                 if (static_cast<int64_t>(held.size() + bytes.size()) > largest)
                   throw MemberTooLarge(names);
                 held.append(bytes);
                 return true;
               });
  });
  return held;
}

// The lines of a file or an archive's member, split as a channel splits them, handed to `out`.
void ReadStartOfChain(Channels& channels, const PlannedList& list, ListLines& out) {
  if (list.member.empty()) {
    channels.OpenChannel(kPlannedListChannel, list.file, OpenMode::kInput);
    Text line;
    while (!channels.AtEnd(kPlannedListChannel)) {
      channels.ReadLine(kPlannedListChannel, line);
      out.WriteLine(line);
    }
    return;
  }
  GuardedFileSystem& fs = channels.fs();
  LineSplitter splitter;
  Text line;
  bool ended = false;
  auto take = [&](std::string_view bytes) {
    while (!ended) {
      LineSplitter::Step step = splitter.Take(bytes, line);
      bytes.remove_prefix(step.used);
      if (step.outcome == LineSplitter::Outcome::kMore) return true;
      if (step.outcome == LineSplitter::Outcome::kDataEnd) ended = true;
      if (step.outcome == LineSplitter::Outcome::kLine) {
        out.WriteLine(line);
        line.clear();
      }
    }
    return false;
  };
  NamingFile(list.file,
             [&] { ReadMember(fs, fs.names().Resolve(list.file), list.file, list.member, take); });
  if (!ended) take(std::string_view(&kEndMark, 1));
}

// Every nodediff of a planned list carried out on the lines the one before it makes, the first on
// the lines of the list the chain starts from.
class PlannedChain {
 public:
  PlannedChain(Channels& channels, const PlannedList& list) : channels_(channels), list_(list) {
    size_t count = list.applied.size();
    made_.resize(count);
    commands_.resize(count);
    feeds_.resize(count);
    for (size_t i = count; i-- > 0;) {
      bool last = i + 1 == count;
      made_[i] = std::make_unique<NewList>(last ? nullptr : feeds_[i + 1].get(), last);
      commands_[i] = std::make_unique<NodeDiffCommands>(Source(i), *made_[i]);
      feeds_[i] = std::make_unique<NextNodeDiff>(*commands_[i], list.applied[i]);
    }
  }

  // Makes the lists, each judged as its build judges it, and gives the last.
  const NewList& Run() {
    ReadStartOfChain(channels_, list_, *feeds_.front());
    for (size_t i = 0; i < feeds_.size(); ++i) {
      feeds_[i]->End();
      ThrowUnlessCrcHolds(list_.applied[i], *made_[i]);
    }
    return *made_.back();
  }

  int64_t last_old_lines() const { return commands_.back()->old_lines(); }

 private:
  LineSource& Source(size_t i) {
    const NodeDiffNames& names = list_.applied[i];
    if (names.archived_member.empty()) {
      int number = kFirstPlannedDiffChannel + static_cast<int>(i);
      channels_.OpenRegularInput(number, names.diff_name);
      sources_.push_back(std::make_unique<ChannelLines>(channels_, number));
    } else {
      sources_.push_back(std::make_unique<HeldLines>(list_.held[i], names.diff_name));
    }
    return *sources_.back();
  }

  Channels& channels_;
  const PlannedList& list_;
  std::vector<std::unique_ptr<LineSource>> sources_;
  std::vector<std::unique_ptr<NewList>> made_;
  std::vector<std::unique_ptr<NodeDiffCommands>> commands_;
  std::vector<std::unique_ptr<NextNodeDiff>> feeds_;
};

}  // namespace

Text PlanAndName(Channels& channels, PlannedList& list, const NodeDiffNames& names,
                 const std::function<Text(const BuiltList&)>& name_for) {
  PlannedList planned = list;
  planned.applied.push_back(names);
  planned.held.push_back(
      names.archived_member.empty() ? std::string() : HeldMember(channels.fs(), names, list.bytes));
  try {
    PlannedChain chain(channels, planned);
    const NewList& made = chain.Run();
    Text new_name = name_for({made.first_line(), made.lines(), chain.last_old_lines()});
    RefuseReplacingTheNodeDiff(new_name, names);
    planned.first_line = made.first_line();
    planned.bytes = made.bytes();
    planned.digest = made.digest();
    channels.CloseAll();
    list = std::move(planned);
    return new_name;
  } catch (const RunError&) {
    channels.CloseAll();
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
  ChannelLines diff(channels, kDiffChannel);
  ChannelLines old_list(channels, kOldChannel);
  NewList new_list(nullptr);
  NodeDiffCommands commands(diff, new_list, false);
  NodeDiffFit fit;
  fit.first_line_fits = commands.Begin([&] { return channels.ReadLine(kOldChannel); });
  if (fit.first_line_fits) {
    FeedOldLines(old_list, old_name, commands);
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
