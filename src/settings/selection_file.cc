#include "settings/selection_file.h"

namespace zelta {

namespace {

constexpr int kRegionWidth = 9;

// The end of the list: the file's end or its first empty line.
bool NextEntry(Channels& channels, Text& entry) {
  if (channels.AtEnd(kSelectionChannel)) return false;
  entry = channels.ReadLine(kSelectionChannel);
  return !entry.empty();
}

// "Found" stands on the row whether or not an entry matched; `shown` is the part of the current
// line that was compared.
void ShowFound(Console& console, std::string_view shown) {
  console.PrintText(" Found ");
  console.PrintText(shown);
  console.EndLine();
}

void ShowWriting(Console& console, std::string_view label, std::string_view entry) {
  console.PrintText(label);
  console.PrintText(entry);
  console.PrintText("   ");
  console.EndLine();
}

}  // namespace

void CheckRegion(RunContext& run, std::string_view region_line) {
  Console& console = run.console;
  Channels& channels = run.channels;
  console.MoveCursor(15, 1);
  console.PrintText("Checking for Region ");
  channels.OpenChannel(kSelectionChannel, kSelectionFileName, OpenMode::kInput);
  Text wanted = UpperCase(LeftPart(region_line, kRegionWidth));
  Text entry;
  while (NextEntry(channels, entry)) {
    // Only region entries in capitals are shown, and only their last three characters (",13" of
    // "REGION,13").
    if (LeftPart(entry, 4) == "REGI") console.PrintText(RightPart(entry, 3));
    if (wanted == UpperCase(entry)) {
      run.flags.section_state = kRegionListed;
      break;
    }
    run.flags.section_state = kExcluded;
  }
  ShowFound(console, LeftPart(region_line, kRegionWidth));
  if (run.flags.section_state == kRegionListed) ShowWriting(console, "Writing ", entry);
  channels.CloseChannel(kSelectionChannel);
}

void CheckNet(RunContext& run, std::string_view host_line) {
  Console& console = run.console;
  Channels& channels = run.channels;
  console.MoveCursor(17, 1);
  console.PrintText("Checking for Net ");
  channels.OpenChannel(kSelectionChannel, kSelectionFileName, OpenMode::kInput);
  // The width of the last comparison decides what follows "Found": nothing when none was made.
  int compared = 0;
  Text entry;
  while (NextEntry(channels, entry)) {
    if (StartsWithAnyCase(entry, "HOST")) {
      console.PrintText(RightPart(entry, TextLength(entry) - 4));
    }
    compared = TextLength(entry);
    if (StartsWithAnyCase(host_line, entry)) {
      run.flags.net_listed = 1;
      break;
    }
    run.flags.net_listed = 0;
  }
  ShowFound(console, LeftPart(host_line, compared));
  if (run.flags.net_listed == 1) ShowWriting(console, "Writing Net of ", entry);
  channels.CloseChannel(kSelectionChannel);
}

}  // namespace zelta
