#include "nodelist/include_file.h"

#include "settings/config_file.h"

namespace zelta {

namespace {

// The include file is read on channel 2 and appended to the nodelist, open for appending on
// channel 1.
constexpr int kIncludeChannel = 2;
constexpr int kAppendChannel = 1;

void ShowAdding(RunContext& run, const Text& include_name) {
  run.console.PrintText("Adding ");
  run.console.PrintText(include_name);
  run.console.PrintText(" to ");
  run.console.PrintText(run.nodelist_name);
  run.console.EndLine();
}

void AppendIncludeLines(Channels& channels) {
  // An empty include file leaves the nodelist as it was, end marks and all.
  if (channels.AtEnd(kIncludeChannel)) return;
  bool had_end_mark = channels.CutTrailingEndMarks(kAppendChannel);
  while (!channels.AtEnd(kIncludeChannel)) {
    channels.WriteLine(kAppendChannel, channels.ReadLine(kIncludeChannel));
  }
  if (had_end_mark) channels.WriteText(kAppendChannel, Text(1, kEndMark));
}

}  // namespace

void IncludeFile(RunContext& run) {
  Channels& channels = run.channels;
  Text include_name = channels.ReadLine(kConfigChannel);
  if (include_name.empty()) return;
  ShowAdding(run, include_name);
  channels.OpenChannel(kIncludeChannel, include_name, OpenMode::kInput);
  channels.OpenChannel(kAppendChannel, run.nodelist_name, OpenMode::kAppend);
  // The nodelist appended to itself would grow until the disk is full.
  if (channels.SameFile(kIncludeChannel, kAppendChannel)) {
    throw RunError::OnFile(kAccessDenied, include_name);
  }
  AppendIncludeLines(channels);
  channels.CloseChannel(kAppendChannel);
  channels.CloseChannel(kIncludeChannel);
}

void RunIncludeScan(RunContext& run) {
  run.channels.OpenChannel(kConfigChannel, kConfigFileName, OpenMode::kInput);
  while (ScanDirective(run.channels, "INCLUDE")) IncludeFile(run);
  run.channels.CloseAll();
}

}  // namespace zelta
