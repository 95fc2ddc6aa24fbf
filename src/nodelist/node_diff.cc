#include "nodelist/node_diff.h"

#include <cstdint>
#include <cstdio>

#include "nodelist/diff_numbers.h"
#include "settings/config_file.h"

namespace zelta {

namespace {

constexpr int kDiffChannel = 5;
constexpr int kOldChannel = 2;
constexpr int kNewChannel = 6;
constexpr int kDaysPerDiff = 7;

// The count of a command line is the number in the text after its letter, rounded down.
int16_t CommandCount(const Text& command_line) {
  return ToWhole(RoundDown(NumericValue(MiddlePart(command_line, 2, TextLength(command_line)))));
}

void ShowApplying(Console& console, const NodeDiffNames& names) {
  console.PrintText("Applying ");
  console.PrintText(names.diff_name);
  console.PrintText(" to ");
  console.PrintText(names.old_name);
  console.PrintText(" to make ");
  console.PrintText(names.new_name);
  console.EndLine();
}

// Moves `count` lines of the old nodelist to the new one, or drops them.
void TakeOldLines(Channels& channels, int count, bool keep) {
  for (int i = 0; i < count; ++i) {
    Text line = channels.ReadLine(kOldChannel);
    if (keep) channels.WriteLine(kNewChannel, line);
  }
}

// Lower-case letters are no commands, and an "A" block's data lines are never read as commands.
void CarryOutCommand(Channels& channels, const Text& command_line) {
  char command = command_line.empty() ? '\0' : command_line.front();
  switch (command) {
    case ';':
      channels.WriteLine(kNewChannel, command_line);
      break;
    case 'A':
      for (int i = CommandCount(command_line); i > 0; --i) {
        channels.WriteLine(kNewChannel, channels.ReadLine(kDiffChannel));
      }
      break;
    case 'C':
      TakeOldLines(channels, CommandCount(command_line), true);
      break;
    case 'D':
      TakeOldLines(channels, CommandCount(command_line), false);
      break;
    default:
      break;
  }
}

// The three characters that end the new names: the last three digits of the day number, with
// leading zeros below 100 (5 gives "005"; -5, from a day text such as "-12", gives "-05").
Text DayText(int16_t day_number) {
  Text number = NumberText(day_number);
  if (TextLength(number) >= 4) return RightPart(number, 3);
  // The rest of the run takes the last three characters of the nodelist name as its extension.
  char padded[8];
  if (day_number < 0) {
    std::snprintf(padded, sizeof padded, "-%02d", -day_number);
  } else {
    std::snprintf(padded, sizeof padded, "%03d", day_number);
  }
  return padded;
}

void BuildNewNodelist(Channels& channels, const NodeDiffNames& names) {
  channels.OpenChannel(kDiffChannel, names.diff_name, OpenMode::kInput);
  channels.OpenChannel(kOldChannel, names.old_name, OpenMode::kInput);
  // A nodelist called NODEDIFF.123 would have its new list replace the nodediff it is read from.
  if (UpperCase(names.new_name) == UpperCase(names.diff_name)) {
    throw RunError::OnFile(kAccessDenied, names.new_name);
  }
  // A build that fails halfway must not leave a short file under the new name, where next week's
  // run would take it for a real nodelist: the file gets its name only once it is complete.
  channels.OpenChannelStaged(kNewChannel, names.new_name);
  // The first line names the old nodelist; nothing compares it.
  channels.ReadLine(kDiffChannel);
  while (!channels.AtEnd(kDiffChannel)) CarryOutCommand(channels, channels.ReadLine(kDiffChannel));
  channels.CloseChannel(kDiffChannel);
  // Old lines that no command consumed end the new nodelist.
  while (!channels.AtEnd(kOldChannel)) {
    channels.WriteLine(kNewChannel, channels.ReadLine(kOldChannel));
  }
  channels.CommitChannel(kNewChannel);
  channels.CloseAll();
}

}  // namespace

NodeDiffNames FormNodeDiffNames(const Text& nodelist_name) {
  int length = TextLength(nodelist_name);
  Text old_day_text = RightPart(nodelist_name, 3);
  Text day_text = DayText(ToWhole(kDaysPerDiff + NumericValue(old_day_text)));
  NodeDiffNames names;
  names.diff_name = JoinText(JoinText(LeftPart(nodelist_name, length - 8), "DIFF."), day_text);
  names.old_name = nodelist_name;
  names.new_name = JoinText(LeftPart(nodelist_name, length - 3), day_text);
  return names;
}

void ApplyNodeDiff(RunContext& run) {
  Channels& channels = run.channels;
  channels.OpenChannel(kConfigChannel, kConfigFileName, OpenMode::kInput);
  run.console.PrintText("Checking .CFG");
  run.console.EndLine();
  bool found = ScanDirective(channels, "APPLY DIFF");
  channels.CloseChannel(kConfigChannel);
  if (!found) return;
  run.console.PrintText("ZELTA will apply Nodediff.");
  run.console.EndLine();
  NodeDiffNames names = FormNodeDiffNames(run.nodelist_name);
  run.nodelist_name = names.new_name;
  ShowApplying(run.console, names);
  BuildNewNodelist(channels, names);
}

}  // namespace zelta
