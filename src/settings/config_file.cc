#include "settings/config_file.h"

#include <array>
#include <vector>

#include "settings/binkd_line.h"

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

bool IsPadding(char c) { return c == ' ' || c == '\t'; }

// "a blank", "blanks", "a tab", "tabs" or "blanks and tabs": what `padding` is made of.
std::string PaddingKind(std::string_view padding) {
  size_t tabs = 0;
  for (char c : padding) tabs += c == '\t';
  if (tabs == 0) return padding.size() == 1 ? "a blank" : "blanks";
  if (tabs == padding.size()) return tabs == 1 ? "a tab" : "tabs";
  return "blanks and tabs";
}

// A SHELL line's command may end in blanks, so only its start can be mistyped; "SHELL" begins a
// word there, so that a comment such as " shellfish" is not taken for one.
bool IsShellLine(std::string_view upper) {
  return upper.starts_with("SHELL") && (upper.size() == 5 || IsPadding(upper[5]));
}

}  // namespace

bool IsDirective(std::string_view directive) {
  for (std::string_view exclusion : kExclusions) {
    if (directive == exclusion) return true;
  }
  for (std::string_view name :
       {"APPLY DIFF", "INCLUDE", "MYNET", "KEEPHOST", "NOCOMMENTS", "DELETE OLD", "RENAME"}) {
    if (directive == name) return true;
  }
  return directive.starts_with("SHELL") || IsBinkdLine(directive);
}

std::optional<std::string> MistypedDirective(std::string_view line, int line_number) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (IsDirective(UpperCase(line))) return std::nullopt;
  std::string_view rest = line;
  bool mark = line_number == 1 && rest.starts_with(kByteOrderMark);
  if (mark) rest.remove_prefix(kByteOrderMark.size());
  size_t first = 0;
  while (first < rest.size() && IsPadding(rest[first])) ++first;
  std::string_view leading = rest.substr(0, first);
  rest.remove_prefix(first);
  Text upper = UpperCase(rest);
  std::string_view trailing;
  if (!IsShellLine(upper)) {
    size_t last = rest.size();
    while (last > 0 && IsPadding(rest[last - 1])) --last;
    trailing = rest.substr(last);
    upper.resize(last);
    if (upper.starts_with("SHELL") || !IsDirective(upper)) return std::nullopt;
  }
  std::vector<std::string> wrong;
  if (mark) wrong.push_back("a byte-order mark at the file's start");
  if (!leading.empty()) wrong.push_back(PaddingKind(leading) + " at its start");
  if (!trailing.empty()) wrong.push_back(PaddingKind(trailing) + " at its end");
  if (wrong.empty()) return std::nullopt;
  std::string reasons = wrong[0];
  for (size_t i = 1; i < wrong.size(); ++i)
    reasons += (i + 1 == wrong.size() ? " and " : ", ") + wrong[i];
  // The mark shows as nothing on a screen: the line is quoted without it.
  std::string_view shown = line.substr(mark ? kByteOrderMark.size() : 0);
  return "line " + std::to_string(line_number) + ": \"" + std::string(shown) +
         "\" is not a directive (" + reasons + ")";
}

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
