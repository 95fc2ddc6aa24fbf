#include "nodelist/include_file.h"

#include <optional>
#include <string>

#include "files/channel_numbers.h"
#include "settings/config_file.h"

namespace zelta {

namespace {

// The nodelist as an include found it, kept until the include is complete so that any other end
// can give the file back as it was.
struct NodelistBefore {
  std::string host_name;
  bool made_by_include = false;
  std::optional<DataEnd> data_end;  // read before the first change
};

void ShowAdding(RunContext& run, const Text& include_name) {
  run.console.PrintText("Adding ");
  run.console.PrintText(include_name);
  run.console.PrintText(" to ");
  run.console.PrintText(run.nodelist_name);
  run.console.EndLine();
  // The copy shows nothing until it is done.
  run.console.ShowNow();
}

// The lines go where a reader of the nodelist stops, on a line of their own, and the end mark,
// when the list had one, follows them. They are written behind an end mark at that place, where
// no reader sees them, and become part of the list only when they are all on the disk: their first
// byte then takes the mark's place in one write. So even a run killed in the middle leaves the
// include whole or not at all.
void AppendIncludeLines(Channels& channels, const DataEnd& data_end) {
  const Text end_mark(1, kEndMark);
  if (data_end.rest.empty()) {
    channels.WriteText(kAppendChannel, end_mark);
  } else {
    channels.CutFile(kAppendChannel, data_end.length + 1);
  }
  Text first = data_end.line_ended ? channels.ReadLine(kIncludeChannel) : Text();
  first += "\r\n";
  channels.WriteText(kAppendChannel, std::string_view(first).substr(1));
  while (!channels.AtEnd(kIncludeChannel)) {
    channels.WriteLine(kAppendChannel, channels.ReadLine(kIncludeChannel));
  }
  if (!data_end.rest.empty()) channels.WriteText(kAppendChannel, end_mark);
  channels.WriteInPlace(kAppendChannel, data_end.length, std::string_view(first).substr(0, 1));
}

// Made on the way out of a run that is ending, by the host's calls alone: a pending termination
// or a full disk must not stop it. The file is reached by its name, as its channel may be closed.
void GiveBack(FileSystem& host, const NodelistBefore& before) {
  if (before.made_by_include) return host.Remove(before.host_name);
  if (!before.data_end) return;
  int handle = host.Open(before.host_name, OpenFor::kAppending);
  try {
    host.Truncate(handle, before.data_end->length);
    const std::string& rest = before.data_end->rest;
    if (!rest.empty()) host.Write(handle, rest.data(), rest.size());
  } catch (const RunError&) {
    host.Close(handle);
    throw;
  }
  host.Close(handle);
}

void AppendIncludeFile(Channels& channels, const Text& include_name, NodelistBefore& before) {
  // The nodelist appended to itself would grow until the disk is full.
  if (channels.SameFile(kIncludeChannel, kAppendChannel)) {
    throw RunError::OnFile(kAccessDenied, include_name);
  }
  // An empty include file leaves the nodelist as it was, end marks and all.
  if (!channels.AtEnd(kIncludeChannel)) {
    before.data_end = channels.FindDataEnd(kAppendChannel);
    AppendIncludeLines(channels, *before.data_end);
  }
  // The nodelist's close is the include's last step: once it is done, the include stays.
  channels.CloseChannel(kIncludeChannel);
  channels.CloseChannel(kAppendChannel);
}

}  // namespace

void IncludeFile(RunContext& run) {
  Channels& channels = run.channels;
  Text include_name = channels.ReadLine(kConfigChannel);
  if (include_name.empty()) return;
  ShowAdding(run, include_name);
  channels.OpenChannel(kIncludeChannel, include_name, OpenMode::kInput);
  channels.OpenChannel(kAppendChannel, run.nodelist_name, OpenMode::kAppend);
  // An include that does not complete, whether by a failure, a break or a termination, leaves the
  // nodelist exactly as it was before it began; the includes before it stay.
  NodelistBefore before{channels.HostName(kAppendChannel), channels.MadeByOpen(kAppendChannel), {}};
  try {
    AppendIncludeFile(channels, include_name, before);
  } catch (...) {
    channels.fs().Quietly([&before](FileSystem& host) { GiveBack(host, before); });
    throw;
  }
}

void RunIncludeScan(RunContext& run) {
  run.channels.OpenChannel(kConfigChannel, kConfigFileName, OpenMode::kInput);
  while (ScanDirective(run.channels, "INCLUDE")) IncludeFile(run);
  run.channels.CloseAll();
}

}  // namespace zelta
