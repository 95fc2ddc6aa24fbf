/*
 * Finds the configuration's first BINKD line and takes it apart into a file and a domain.
 * Recognition, the check of the arguments and the parse are separate steps, so a line can count as
 * a BINKD line and still be refused for its arguments. The check and the parse split the line
 * alike.
 */
#include "settings/binkd_line.h"

#include <vector>

#include "settings/config_file.h"

namespace zelta {

namespace {

constexpr std::string_view kBinkdWord = "BINKD";
// binkd refuses a node line whose domain name is longer.
constexpr size_t kMaxDomainLength = 32;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The words of the line after BINKD, split at blanks and tabs.
std::vector<std::string_view> Arguments(std::string_view line) {
  // The words are views into `line` and hold only while its bytes do. "BINKD  OUT.TXT fido" gives
  // "OUT.TXT" and "fido"; blanks alone give none.
  std::vector<std::string_view> words;
  // Cuts five characters without looking at them; substr throws on a shorter line, so callers test
  // with IsBinkdLine first.
  std::string_view rest = line.substr(kBinkdWord.size());
  for (;;) {
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    if (rest.empty()) return words;
    size_t end = 0;
    while (end < rest.size() && !IsBlank(rest[end])) ++end;
    words.push_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
}

// A domain binkd takes and that cannot end a node line's address early: letters, digits, ".", "-"
// and "_".
bool IsDomainName(std::string_view domain) {
  if (domain.size() > kMaxDomainLength) return false;
  for (char c : domain) {
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter && !IsDigit(c) && c != '.' && c != '-' && c != '_') return false;
  }
  return true;
}

}  // namespace

bool IsBinkdLine(std::string_view line) {
  // The word must end there: "binkd" and "BINKD\tF D" pass, "BINKDX" does not. The length is
  // compared before the sixth character is read.
  return StartsWithAnyCase(line, kBinkdWord) && line.size() >= kBinkdWord.size() &&
         (line.size() == kBinkdWord.size() || IsBlank(line[kBinkdWord.size()]));
}

std::optional<std::string> BinkdLineProblem(std::string_view line) {
  std::vector<std::string_view> words = Arguments(line);
  if (words.empty()) return "names no file and no domain";
  if (words.size() == 1) return "names no domain";
  if (words.size() > 2) return "holds more than a file and a domain";
  if (!IsDomainName(words[1])) {
    return "names the domain \"" + std::string(words[1]) +
           "\", which is not a domain name binkd takes (letters, digits, \".\", \"-\" and \"_\", "
           "up to 32)";
  }
  return std::nullopt;
}

std::optional<BinkdLine> ParseBinkdLine(std::string_view line) {
  // The order matters: BinkdLineProblem relies on the leading word. Past this test there are
  // exactly two words.
  if (!IsBinkdLine(line) || BinkdLineProblem(line)) return std::nullopt;
  std::vector<std::string_view> words = Arguments(line);
  return BinkdLine{Text(line), Text(words[0]), Text(words[1])};
}

std::optional<Text> ReadBinkdLine(Channels& channels) {
  channels.OpenChannel(kConfigChannel, kConfigFileName, OpenMode::kInput);
  std::optional<Text> found;
  while (!found && !channels.AtEnd(kConfigChannel)) {
    Text line = channels.ReadLine(kConfigChannel);
    // The first BINKD line ends the search even when its arguments are wrong.
    if (IsBinkdLine(line)) found = line;
  }
  channels.CloseChannel(kConfigChannel);
  return found;
}

}  // namespace zelta
