#include "settings/directive_check.h"

#include <string>
#include <utility>

#include "settings/binkd_line.h"
#include "settings/config_file.h"

namespace zelta {

namespace {

std::string LineName(int number) {
  return std::string(kConfigFileName) + " line " + std::to_string(number) + ": ";
}

// The after-steps read every line as a directive, operand lines too; so does the BINKD step.
std::optional<std::vector<Text>> Judge(DirectiveReading& reading, std::string_view line, int number,
                                       std::string_view small_list, bool& binkd_line_seen) {
  std::optional<std::string> mistyped = reading.Judge(line);
  Text upper = UpperCase(line);
  if (upper == "DELETE OLD" || upper == "RENAME") {
    return std::vector<Text>{
        LineName(number) + "\"" + std::string(line) + "\" would remove the full list",
        "that the next update starts from. Deliver the small list with SHELL instead:",
        "SHELL cp " + std::string(small_list) + " ...",
    };
  }
  // Unattended, a binkd file that is never written would go unnoticed. The run reads the first
  // BINKD line alone.
  if (IsBinkdLine(line) && !std::exchange(binkd_line_seen, true)) {
    if (std::optional<std::string> problem = BinkdLineProblem(line)) {
      return std::vector<Text>{LineName(number) + "\"" + std::string(line) + "\" " + *problem +
                               ": no binkd file can be written."};
    }
  }
  // The same rule as --check's, from the one place that knows the directives.
  if (!mistyped) return std::nullopt;
  return std::vector<Text>{std::string(kConfigFileName) + " " + *mistyped + "."};
}

}  // namespace

std::optional<std::vector<Text>> RefusedForUpdate(Channels& channels, std::string_view small_list) {
  channels.OpenChannel(kConfigChannel, kConfigFileName, OpenMode::kInput);
  std::optional<std::vector<Text>> refused;
  DirectiveReading reading;
  bool binkd_line_seen = false;
  for (int number = 1; !refused && !channels.AtEnd(kConfigChannel); ++number) {
    refused =
        Judge(reading, channels.ReadLine(kConfigChannel), number, small_list, binkd_line_seen);
  }
  channels.CloseChannel(kConfigChannel);
  return refused;
}

}  // namespace zelta
