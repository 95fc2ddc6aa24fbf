#include "settings/selection_file.h"

#include <optional>

namespace zelta {

namespace {

constexpr int kRegionWidth = 9;

// The end of the list: the file's end or its first empty line.
bool NextEntry(Channels& channels, Text& entry) {
  if (channels.AtEnd(kSelectionChannel)) return false;
  channels.ReadLine(kSelectionChannel, entry);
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

// What tells the two look-ups apart; the reading, the rows and the closing are one.
struct LookUp {
  int row;
  std::string_view heading;
  std::string_view writing;
  // The part of an entry shown while the file is read, if any.
  std::optional<std::string_view> (*shown_part)(const Text& entry);
  bool (*matches)(std::string_view line, const Text& entry);
  // How much of the line stands after "Found", given the width of the last entry compared.
  int (*found_width)(int compared);
};

// True or false for the last entry compared; nothing when no entry was compared.
std::optional<bool> LookUpLine(Channels& channels, Console& console, const LookUp& look_up,
                               std::string_view line) {
  console.MoveCursor(look_up.row, 1);
  console.PrintText(look_up.heading);
  channels.OpenChannel(kSelectionChannel, kSelectionFileName, OpenMode::kInput);
  std::optional<bool> matched;
  int compared = 0;
  Text entry;
  while (NextEntry(channels, entry)) {
    if (std::optional<std::string_view> shown = look_up.shown_part(entry)) {
      console.PrintText(*shown);
    }
    compared = TextLength(entry);
    matched = look_up.matches(line, entry);
    if (*matched) break;
  }
  ShowFound(console, line.substr(0, static_cast<size_t>(look_up.found_width(compared))));
  if (matched.value_or(false)) ShowWriting(console, look_up.writing, entry);
  channels.CloseChannel(kSelectionChannel);
  return matched;
}

// Only region entries in capitals are shown, and only their last three characters (",13" of
// "REGION,13"); a region line is compared by its first 9 characters in any case.
constexpr LookUp kRegionLookUp{
    15,
    "Checking for Region ",
    "Writing ",
    [](const Text& entry) -> std::optional<std::string_view> {
      if (!entry.starts_with("REGI")) return std::nullopt;
      return std::string_view(entry).substr(entry.size() - 3);
    },
    [](std::string_view line, const Text& entry) {
      return EqualsAnyCase(line.substr(0, kRegionWidth), entry);
    },
    [](int) { return kRegionWidth; },
};

// An entry matches a host line it begins in any case; "Found" shows as much of the line as the
// last entry compared was long.
constexpr LookUp kNetLookUp{
    17,
    "Checking for Net ",
    "Writing Net of ",
    [](const Text& entry) -> std::optional<std::string_view> {
      if (!StartsWithAnyCase(entry, "HOST")) return std::nullopt;
      return std::string_view(entry).substr(4);
    },
    [](std::string_view line, const Text& entry) { return StartsWithAnyCase(line, entry); },
    [](int compared) { return compared; },
};

}  // namespace

std::optional<bool> CheckRegion(Channels& channels, Console& console,
                                std::string_view region_line) {
  return LookUpLine(channels, console, kRegionLookUp, region_line);
}

std::optional<bool> CheckNet(Channels& channels, Console& console, std::string_view host_line) {
  return LookUpLine(channels, console, kNetLookUp, host_line);
}

}  // namespace zelta
