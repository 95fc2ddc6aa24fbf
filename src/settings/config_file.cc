#include "settings/config_file.h"

#include <array>

namespace zelta {

namespace {

// There is no "EXCLUDE 6": zone 6 cannot be left out.
constexpr std::array<std::string_view, 8> kExclusions = {
    "EXCLUDE 1", "EXCLUDE 2", "EXCLUDE 3", "EXCLUDE 4",
    "EXCLUDE 5", "EXCLUDE 7", "EXCLUDE 8", "EXCLUDE 9",
};

// True when `directive` (upper-cased) is an exclusion whose digit is `zone_digit`.
bool ExcludesZone(std::string_view directive, std::string_view zone_digit) {
  for (std::string_view exclusion : kExclusions) {
    if (directive == exclusion) return RightPart(exclusion, 1) == zone_digit;
  }
  return false;
}

}  // namespace

bool ScanDirective(Channels& channels, std::string_view directive) {
  while (!channels.AtEnd(kConfigChannel)) {
    if (UpperCase(channels.ReadLine(kConfigChannel)) == directive) return true;
  }
  return false;
}

ListFlags ReadListFlags(Channels& channels) {
  ListFlags flags;
  channels.OpenChannel(kConfigChannel, kConfigFileName, OpenMode::kInput);
  while (!channels.AtEnd(kConfigChannel)) {
    Text directive = UpperCase(channels.ReadLine(kConfigChannel));
    if (directive == "KEEPHOST") {
      flags.keep_host = true;
      break;
    }
    if (directive == "NOCOMMENTS") flags.no_comments = true;
  }
  channels.CloseChannel(kConfigChannel);
  return flags;
}

bool CheckZone(Channels& channels, std::string_view zone_line) {
  // After "Zone," comes the zone number; a line too short for it gives the empty text.
  Text zone_digit = MiddlePart(zone_line, 6, 1);
  channels.OpenChannel(kConfigChannel, kConfigFileName, OpenMode::kInput);
  while (!channels.AtEnd(kConfigChannel)) {
    if (ExcludesZone(UpperCase(channels.ReadLine(kConfigChannel)), zone_digit)) {
      channels.CloseChannel(kConfigChannel);
      return true;
    }
  }
  channels.CloseChannel(kConfigChannel);
  return false;
}

}  // namespace zelta
