#include "nodelist/small_list.h"

#include <optional>

#include "nodelist/binkd_file.h"
#include "settings/selection_file.h"

namespace zelta {

namespace {

// What the pass carries from line to line: the two flags it was started with, the section it is
// in and whether the net looked up last is selected.
struct PassState {
  ListFlags flags;
  SectionState section = SectionState::kExcluded;
  bool net_listed = false;
};

bool IsLongComment(const Text& line) { return line.starts_with(';') && TextLength(line) >= 5; }
bool IsZoneLine(const Text& line) { return StartsWithAnyCase(line, "ZONE"); }

// A verdict of a look-up that compared no entry leaves what it decides as it was.
void TakeRegionVerdict(PassState& state, std::optional<bool> listed) {
  if (listed) state.section = *listed ? SectionState::kRegionListed : SectionState::kExcluded;
}

void TakeNetVerdict(PassState& state, std::optional<bool> listed) {
  if (listed) state.net_listed = *listed;
}

// A host line is looked up. With KEEPHOST it is written alone, without its nodes, when its own
// entry does not select it and the section is excluded: its region was looked up and not
// selected, or it stands in an excluded zone (or before the first zone) where no region look-up
// has compared an entry. A zone whose look-ups compare no entry stays open and writes no such
// host line.
void TakeHostLine(RunContext& run, PassState& state, const Text& line) {
  if (!IsHostLine(line)) return;
  TakeNetVerdict(state, CheckNet(run.channels, run.console, line));
  if (state.flags.keep_host && state.section == SectionState::kExcluded && !state.net_listed) {
    WriteToSmallList(run, line);
  }
}

// One turn of the pass: the rules in their fixed order, each on the line and the state as the
// rules before it have left them.
void ApplyRules(RunContext& run, PassInput& input, PassState& state, Text& line) {
  if (IsLongComment(line) && !state.flags.no_comments) WriteToSmallList(run, line);
  if (IsZoneLine(line)) state.section = CopyZoneAdmin(run, input, line);
  if (IsRegionLine(line)) TakeRegionVerdict(state, CheckRegion(run.channels, run.console, line));
  TakeHostLine(run, state, line);
  if (state.flags.keep_host && IsRegionLine(line)) {
    CopyRegionHead(run, input, line);
    // The region's first host line is decided by its own entry, like every other host line, not
    // by the net looked up before the region.
    TakeHostLine(run, state, line);
  }
  if (state.section == SectionState::kRegionListed || (state.net_listed && !IsRegionLine(line))) {
    WriteToSmallList(run, line);
  }
}

}  // namespace

bool IsRegionLine(std::string_view line) { return line.starts_with("Region"); }
bool IsHostLine(std::string_view line) { return line.starts_with("Host"); }

Text SmallListName(const Text& nodelist_name) {
  return JoinText(LeftPart(nodelist_name, TextLength(nodelist_name) - 3), "zlt");
}

void WriteToSmallList(RunContext& run, const Text& line) {
  run.channels.WriteLine(kSmallListChannel, line);
  if (run.binkd_file) run.binkd_file->Take(line);
}

PassInput::PassInput(Channels& channels, std::vector<Text> read_after, BinkdFile* binkd_file)
    : channels_(channels),
      read_after_(read_after.begin(), read_after.end()),
      binkd_file_(binkd_file) {}

bool PassInput::AtEnd() {
  while (channels_.AtEnd(kNodelistChannel) && !read_after_.empty()) {
    channels_.CloseChannel(kNodelistChannel);
    channels_.OpenChannel(kNodelistChannel, read_after_.front(), OpenMode::kInput);
    read_after_.pop_front();
  }
  return channels_.AtEnd(kNodelistChannel);
}

void PassInput::ReadLine(Text& line) {
  AtEnd();
  channels_.ReadLine(kNodelistChannel, line);
  if (binkd_file_) binkd_file_->Follow(line);
}

void BuildSmallList(RunContext& run, PassInput& input, const ListFlags& flags) {
  PassState state{flags};
  Text line;
  while (!input.AtEnd()) {
    input.ReadLine(line);
    ApplyRules(run, input, state, line);
  }
}

SectionState CopyZoneAdmin(RunContext& run, PassInput& input, Text& current_line) {
  if (CheckZone(run.channels, current_line)) return SectionState::kExcluded;
  Console& console = run.console;
  console.MoveCursor(12, 1);
  console.PrintText("Writing Zonal Admin Nodes. ");
  console.PrintText(LeftPart(current_line, 6));
  console.EndLine();
  // No end test: a zone without a region line after it runs into the end of the nodelist,
  // 62 (kInputPastEnd).
  while (!IsRegionLine(current_line)) {
    WriteToSmallList(run, current_line);
    console.PrintText(".");
    input.ReadLine(current_line);
  }
  console.EndLine();
  return SectionState::kZoneOpen;
}

void CopyRegionHead(RunContext& run, PassInput& input, Text& current_line) {
  // No end test: a region without a host line after it runs into the end of the nodelist,
  // 62 (kInputPastEnd).
  while (!IsHostLine(current_line)) {
    WriteToSmallList(run, current_line);
    input.ReadLine(current_line);
  }
}

}  // namespace zelta
