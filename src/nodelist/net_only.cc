#include "nodelist/net_only.h"

#include "files/channel_numbers.h"
#include "nodelist/small_list.h"
#include "settings/binkd_line.h"
#include "settings/config_file.h"

namespace zelta {

namespace {

// The key is compared as written: a net number line with small letters matches nothing.
bool IsHostOfNet(const Text& line, const Text& search_key) {
  return UpperCaseStartsWith(line, search_key);
}

bool BeginsOtherSection(const Text& line) {
  return StartsWithAnyCase(line, "HOST") || StartsWithAnyCase(line, "ZONE") ||
         StartsWithAnyCase(line, "REGI");
}

void ShowNetOnly(Console& console) {
  console.PrintText("Generating Net Only Nodelist");
  console.EndLine();
  // The search for the net shows nothing until the run's end.
  console.ShowNow();
}

}  // namespace

SmallListSettings ReadSmallListSettings(RunContext& run) {
  Channels& channels = run.channels;
  SmallListSettings settings;
  channels.OpenChannel(kConfigChannel, kConfigFileName, OpenMode::kInput);
  auto note_binkd_line = [&](const Text& line) {
    if (!settings.binkd_line && IsBinkdLine(line)) settings.binkd_line = line;
  };
  while (!channels.AtEnd(kConfigChannel)) {
    Text line = channels.ReadLine(kConfigChannel);
    note_binkd_line(line);
    if (settings.my_net_key || UpperCase(line) != "MYNET") continue;
    ShowNetOnly(run.console);
    Text net = channels.ReadLine(kConfigChannel);
    // MYNET's operand is an ordinary line to every other step.
    note_binkd_line(net);
    settings.my_net_key = JoinText("HOST,", net);
  }
  channels.CloseChannel(kConfigChannel);
  return settings;
}

// The host line is written first; the copy stops before the next section's line, or with the
// nodelist's last line written.
void ExtractMyNet(RunContext& run, PassInput& input, const Text& search_key) {
  Text line;
  bool found = false;
  while (!found && !input.AtEnd()) {
    input.ReadLine(line);
    found = IsHostOfNet(line, search_key);
  }
  if (!found) return;
  WriteToSmallList(run, line);
  while (!input.AtEnd()) {
    input.ReadLine(line);
    if (BeginsOtherSection(line)) return;
    WriteToSmallList(run, line);
  }
}

}  // namespace zelta
