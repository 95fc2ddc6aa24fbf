/*
 * Finds the first configuration line that must stop an update and words the refusal.
 * RefusedForUpdate reads line by line and takes a byte-order mark off the first line; Judge then
 * refuses the two directives that remove the full list, and asks Mistyped about lines that match a
 * directive only once trimmed. Other unknown lines pass without a message.
 */
#include "settings/directive_check.h"

#include <array>
#include <string>

#include "settings/config_file.h"

namespace zelta {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr std::array<std::string_view, 7> kWholeLineDirectives = {
    "APPLY DIFF", "INCLUDE", "MYNET", "KEEPHOST", "NOCOMMENTS", "DELETE OLD", "RENAME",
};

// `upper` (upper-cased) as the classic run reads it: a whole-line directive, an exclusion of a zone
// that can be left out, or a line that begins with "SHELL".
bool IsDirective(std::string_view upper) {
  for (std::string_view directive : kWholeLineDirectives) {
    if (upper == directive) return true;
  }
  // The size test comes first so that upper[8] exists; it also rules out "EXCLUDE 10", which has
  // ten characters.
  bool exclusion = upper.size() == 9 && upper.starts_with("EXCLUDE ") && upper[8] >= '1' &&
                   upper[8] <= '9' && upper[8] != '6';
  return exclusion || upper.starts_with("SHELL");
}

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

std::string_view Kind(char c) { return c == ' ' ? "a blank" : "a tab"; }

// Why `line` is not the directive it looks like, when it is one once trimmed.
std::optional<std::string> Mistyped(std::string_view line, bool after_mark) {
  size_t first = 0;
  size_t last = line.size();
  while (first < last && IsBlankOrTab(line[first])) ++first;
  while (last > first && IsBlankOrTab(line[last - 1])) --last;
  // After a mark the check goes on even with nothing trimmed, since the mark alone keeps the line
  // from matching.
  if (!after_mark && first == 0 && last == line.size()) return std::nullopt;
  if (!IsDirective(UpperCase(line.substr(first, last - first)))) return std::nullopt;
  if (after_mark) return "a byte-order mark at the file's start";
  // For a tab, "KEEPHOST" and a blank, first is 1 and last is 9: the tab is named and the blank
  // goes unmentioned.
  if (first > 0) return std::string(Kind(line[0])) + " at its start";
  return std::string(Kind(line.back())) + " at its end";
}

std::string LineName(int number) {
  return std::string(kConfigFileName) + " line " + std::to_string(number) + ": ";
}

std::optional<std::vector<Text>> Judge(std::string_view line, int number, bool after_mark,
                                       std::string_view small_list) {
  Text upper = UpperCase(line);
  // A marked line skips this branch: with the mark in front it does not equal the directive, so
  // Mistyped explains it.
  if (!after_mark && (upper == "DELETE OLD" || upper == "RENAME")) {
    return std::vector<Text>{
        LineName(number) + "\"" + std::string(line) + "\" would remove the full list",
        "that the next update starts from. Deliver the small list with SHELL instead:",
        "SHELL cp " + std::string(small_list) + " ...",
    };
  }
  std::optional<std::string> why = Mistyped(line, after_mark);
  if (!why) return std::nullopt;
  return std::vector<Text>{LineName(number) + "\"" + std::string(line) + "\" is not a directive (" +
                           *why + ")."};
}

}  // namespace

std::optional<std::vector<Text>> RefusedForUpdate(Channels& channels, std::string_view small_list) {
  channels.OpenChannel(kConfigChannel, kConfigFileName, OpenMode::kInput);
  std::optional<std::vector<Text>> refused;
  for (int number = 1; !refused && !channels.AtEnd(kConfigChannel); ++number) {
    Text line = channels.ReadLine(kConfigChannel);
    bool after_mark = number == 1 && line.starts_with(kByteOrderMark);
    std::string_view shown = std::string_view(line).substr(after_mark ? kByteOrderMark.size() : 0);
    refused = Judge(shown, number, after_mark, small_list);
  }
  // A refusal and the end of the file both leave through the loop's condition, so channel 4 is
  // closed either way for the next reader.
  channels.CloseChannel(kConfigChannel);
  return refused;
}

}  // namespace zelta
