#include "settings/config_file.h"

#include <algorithm>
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

// The directives that are the whole line, but for the exclusions.
constexpr std::array<std::string_view, 7> kWholeLineDirectives = {
    "APPLY DIFF", "INCLUDE", "MYNET", "KEEPHOST", "NOCOMMENTS", "DELETE OLD", "RENAME",
};

// The directives whose arguments follow their first word on the same line.
constexpr std::array<std::string_view, 2> kArgumentDirectives = {"SHELL", "BINKD"};

std::string_view FirstWord(std::string_view upper) {
  return upper.substr(0, std::min(upper.find_first_of(" \t"), upper.size()));
}

// A SHELL line's command may end in blanks, and so may a BINKD line's arguments, so only such a
// line's start can be mistyped. "SHELL" begins a word there, so that a comment such as
// " shellfish" is not taken for one.
bool CarriesItsArguments(std::string_view upper) {
  bool shell = upper.starts_with("SHELL") && (upper.size() == 5 || IsPadding(upper[5]));
  return shell || FirstWord(upper) == "BINKD";
}

// The fewest letters put in, taken out or changed that make `a` into `b`; any count above 2 is
// given as 3.
int EditDistance(std::string_view a, std::string_view b) {
  constexpr int kFar = 3;
  if (a.size() > b.size() + 2 || b.size() > a.size() + 2) return kFar;
  std::vector<int> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      int above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return std::min(row[b.size()], kFar);
}

bool WrittenInCapitals(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The directive `line` is one or two letters or blanks away from in any case, if any. For the
// directives that carry arguments only the line's first words are compared, and only where they
// are written in capitals, as a set-up writes its directives, and one letter or blank away: the
// first word of a comment in prose ("Shall we", "Kind regards") is no mistyped command line.
std::optional<std::string_view> CloseDirective(std::string_view line) {
  Text upper = UpperCase(line);
  std::optional<std::string_view> closest;
  int best = 3;
  auto take = [&](std::string_view text, std::string_view directive, int farthest) {
    int distance = EditDistance(text, directive);
    if (distance <= farthest && distance < best) {
      closest = directive;
      best = distance;
    }
  };
  for (std::string_view directive : kWholeLineDirectives) take(upper, directive, 2);
  for (std::string_view exclusion : kExclusions) take(upper, exclusion, 2);
  for (std::string_view directive : kArgumentDirectives) {
    for (size_t end = 0; end != std::string_view::npos && end <= directive.size() + 1;) {
      end = upper.find_first_of(" \t", end + 1);
      std::string_view words = line.substr(0, end);
      if (WrittenInCapitals(words)) take(UpperCase(words), directive, 1);
    }
  }
  return closest;
}

// Why a line that is no directive, stripped of its padding, is still taken for a mistyped one;
// none for a line that looks like no directive. `upper` is the line in capitals.
std::optional<std::string> NearMissReason(std::string_view line, std::string_view upper) {
  // A comment after ";", or a directive put out of use by anything before it.
  if (upper.empty() || upper[0] < 'A' || upper[0] > 'Z') return std::nullopt;
  if (upper.starts_with("EXCLUDE ") || upper == "EXCLUDE") {
    return "EXCLUDE takes one digit, 1 to 5 or 7 to 9: no zone is left out";
  }
  for (std::string_view directive : kWholeLineDirectives) {
    if (!upper.starts_with(directive) || upper.size() == directive.size()) continue;
    std::string_view after = upper.substr(directive.size());
    if (!IsPadding(after[0]) && after[0] != ':' && after[0] != '=') continue;
    std::string reason = std::string(directive) +
                         (after == ":" ? " with a colon after it" : " with more on its line");
    if (directive == "INCLUDE") reason += ": the file's name goes on the next line";
    if (directive == "MYNET") reason += ": the net goes on the next line";
    return reason;
  }
  if (std::optional<std::string_view> close = CloseDirective(line)) {
    return "close to " + std::string(*close);
  }
  return std::nullopt;
}

std::string Finding(int line_number, std::string_view shown, const std::string& reason) {
  return "line " + std::to_string(line_number) + ": \"" + std::string(shown) +
         "\" is not a directive (" + reason + ")";
}

// The finding of a line that the run reads as a directive.
std::optional<std::string> MistypedDirective(std::string_view line, int line_number) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  Text whole = UpperCase(line);
  if (IsDirective(whole) || CarriesItsArguments(whole)) return std::nullopt;
  std::string_view rest = line;
  bool mark = line_number == 1 && rest.starts_with(kByteOrderMark);
  if (mark) rest.remove_prefix(kByteOrderMark.size());
  // The mark shows as nothing on a screen: the line is quoted without it.
  std::string_view shown = rest;
  size_t first = 0;
  while (first < rest.size() && IsPadding(rest[first])) ++first;
  std::string_view leading = rest.substr(0, first);
  rest.remove_prefix(first);
  Text upper = UpperCase(rest);
  std::string_view trailing;
  if (!CarriesItsArguments(upper)) {
    size_t last = rest.size();
    while (last > 0 && IsPadding(rest[last - 1])) --last;
    trailing = rest.substr(last);
    upper.resize(last);
    // A word that only begins with "SHELL" is a SHELL line where nothing stands before it.
    if (upper.starts_with("SHELL")) return std::nullopt;
    if (!IsDirective(upper)) {
      std::optional<std::string> reason = NearMissReason(rest.substr(0, last), upper);
      if (!reason) return std::nullopt;
      return Finding(line_number, shown, *reason);
    }
  }
  std::vector<std::string> wrong;
  if (mark) wrong.push_back("a byte-order mark at the file's start");
  if (!leading.empty()) wrong.push_back(PaddingKind(leading) + " at its start");
  if (!trailing.empty()) wrong.push_back(PaddingKind(trailing) + " at its end");
  std::string reasons = wrong[0];
  for (size_t i = 1; i < wrong.size(); ++i)
    reasons += (i + 1 == wrong.size() ? " and " : ", ") + wrong[i];
  return Finding(line_number, shown, reasons);
}

}  // namespace

bool IsDirective(std::string_view directive) {
  for (std::string_view exclusion : kExclusions) {
    if (directive == exclusion) return true;
  }
  for (std::string_view name : kWholeLineDirectives) {
    if (directive == name) return true;
  }
  return directive.starts_with("SHELL") || IsBinkdLine(directive);
}

std::optional<std::string> DirectiveReading::Judge(std::string_view line) {
  ++line_number_;
  took_ = include_name_next_ ? Took::kIncludeName
          : my_net_next_     ? Took::kMyNet
                             : Took::kDirectiveLine;
  // The two scans read the file each on its own: the include scan skips the name lines, the
  // MYNET scan reads every line up to its first MYNET.
  Text upper = UpperCase(line);
  include_name_next_ = !include_name_next_ && upper == "INCLUDE";
  my_net_next_ = !my_net_found_ && upper == "MYNET";
  my_net_found_ = my_net_found_ || my_net_next_;
  if (took_ != Took::kDirectiveLine) return std::nullopt;
  return MistypedDirective(line, line_number_);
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
