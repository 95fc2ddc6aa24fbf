#include "nodelist/net_only.h"

#include "files/channel_numbers.h"
#include "nodelist/small_list.h"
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

// The host line is written first; the copy stops before the next section's line, or with the
// nodelist's last line written.
void CopyMyNet(RunContext& run, PassInput& input, const Text& search_key) {
  Channels& channels = run.channels;
  Text line;
  bool found = false;
  while (!found && !input.AtEnd()) {
    input.ReadLine(line);
    found = IsHostOfNet(line, search_key);
  }
  if (!found) return;
  channels.WriteLine(kSmallListChannel, line);
  while (!input.AtEnd()) {
    input.ReadLine(line);
    if (BeginsOtherSection(line)) return;
    channels.WriteLine(kSmallListChannel, line);
  }
}

}  // namespace

bool ExtractMyNet(RunContext& run, PassInput& input) {
  Channels& channels = run.channels;
  channels.OpenChannel(kConfigChannel, kConfigFileName, OpenMode::kInput);
  if (!ScanDirective(channels, "MYNET")) {
    channels.CloseChannel(kConfigChannel);
    return false;
  }
  run.console.PrintText("Generating Net Only Nodelist");
  run.console.EndLine();
  // The search for the net shows nothing until the run's end.
  run.console.ShowNow();
  Text search_key = JoinText("HOST,", channels.ReadLine(kConfigChannel));
  channels.CloseChannel(kConfigChannel);
  CopyMyNet(run, input, search_key);
  return true;
}

}  // namespace zelta
