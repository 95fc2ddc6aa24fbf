#include "nodelist/include_file.h"

#include <optional>
#include <string>

#include "files/channel_numbers.h"
#include "files/kept_bytes.h"
#include "host/system_error.h"
#include "settings/config_file.h"

namespace zelta {

namespace {

// The nodelist as an include found it, kept until the include is complete so that any other end
// can give the file back as it was.
struct NodelistBefore {
  std::string host_name;
  std::optional<DataEnd> data_end;  // read before the first change, and set only then
  // What stood behind the end mark: the include replaces it, an undo puts it back.
  std::optional<KeptBytes> behind_end_mark;
};

}  // namespace

void ShowAdding(RunContext& run, const Text& include_name) {
  run.console.PrintText("Adding ");
  run.console.PrintText(include_name);
  run.console.PrintText(" to ");
  run.console.PrintText(run.nodelist_name);
  run.console.EndLine();
  // The copy shows nothing until it is done.
  run.console.ShowNow();
}

namespace {

// A list without an end mark that ends in CR LF, as every list zelta's nodediff build writes,
// takes its mark in place of that last line feed: the line end is still one, so its lines read as
// before, and the file does not grow before its lines are written behind the mark.
bool MarksInPlace(const DataEnd& data_end) { return !data_end.marked && data_end.ends_in_cr_lf; }

// The lines go where a reader of the nodelist stops, on a line of their own, and the end mark,
// when the list had one, follows them. They are written behind an end mark at that place, where
// no reader sees them, and become part of the list only when they are all on the disk: their first
// byte then takes the mark's place in one write. So even a run killed in the middle leaves the
// include whole or not at all. A list without an end mark gets one, on the disk before any line
// is written behind it: a file system may save a file's new size before its data, and a power
// loss then leaves zero bytes where the file grew, which no reader may take for lines.
void AppendIncludeLines(Channels& channels, const DataEnd& data_end, bool on_disk) {
  const Text end_mark(1, kEndMark);
  int64_t mark_at = data_end.length;
  Text first;
  if (data_end.marked) {
    channels.CutFile(kAppendChannel, data_end.length + 1);
  } else if (MarksInPlace(data_end)) {
    mark_at = data_end.length - 1;
    first = "\n";
    // A list that is on the disk as it stands, as the build leaves its own, needs no sync before
    // its mark: the sync after it covers the list with the mark.
    channels.WriteInPlace(kAppendChannel, mark_at, end_mark, on_disk);
    channels.SyncChannel(kAppendChannel);
  } else {
    channels.WriteText(kAppendChannel, end_mark);
    channels.SyncChannel(kAppendChannel);
  }
  if (data_end.line_ended) first += channels.ReadLine(kIncludeChannel);
  first += "\r\n";
  channels.WriteText(kAppendChannel, std::string_view(first).substr(1));
  while (!channels.AtEnd(kIncludeChannel)) {
    channels.WriteLine(kAppendChannel, channels.ReadLine(kIncludeChannel));
  }
  if (data_end.marked) channels.WriteText(kAppendChannel, end_mark);
  channels.WriteInPlace(kAppendChannel, mark_at, std::string_view(first).substr(0, 1));
}

// Made on the way out of a run that is ending, by the host's calls alone: a pending termination
// or a full disk must not stop it. The file is reached by its name, as its channel may be closed.
void GiveBack(FileSystem& host, const NodelistBefore& before) {
  if (!before.data_end) return;
  const DataEnd& data_end = *before.data_end;
  bool in_place = MarksInPlace(data_end);
  int handle = host.Open(before.host_name, in_place ? OpenFor::kUpdating : OpenFor::kAppending);
  try {
    host.Truncate(handle, data_end.length);
    if (in_place) host.WriteAt(handle, data_end.length - 1, "\n", 1);
    if (data_end.marked) {
      if (host.Write(handle, &kEndMark, 1) != 1) throw PartWriteError();
      if (before.behind_end_mark) before.behind_end_mark->AppendTo(host, handle);
    }
  } catch (const RunError&) {
    host.Close(handle);
    throw;
  }
  host.Close(handle);
}

// The list the run wrote whole, when the Append channel is on it and it still has the length the
// run gave it: where its data ends is known without reading it.
bool IsWrittenList(Channels& channels, const std::optional<WrittenList>& written) {
  return written && written->host_name == channels.HostName(kAppendChannel) &&
         written->end.file_length == channels.FileLength(kAppendChannel);
}

void AppendIncludeFile(Channels& channels, const Text& include_name, NodelistBefore& before,
                       std::optional<WrittenList>& written) {
  // The nodelist appended to itself would grow until the disk is full.
  if (channels.SameFile(kIncludeChannel, kAppendChannel)) {
    throw RunError::OnFile(kAccessDenied, include_name);
  }
  // An empty include file leaves the nodelist as it was, end marks and all.
  if (!channels.AtEnd(kIncludeChannel)) {
    bool known = IsWrittenList(channels, written);
    DataEnd data_end = known ? written->end : channels.FindDataEnd(kAppendChannel);
    bool on_disk = known && written->on_disk;
    written.reset();
    if (data_end.file_length > data_end.length + 1) {
      before.behind_end_mark.emplace(channels.fs(), before.host_name, data_end.length + 1);
    }
    before.data_end = data_end;
    AppendIncludeLines(channels, data_end, on_disk);
    // A list without an end mark ends, after the include, with the last included line's CR LF;
    // the byte put in place last is not synced.
    if (!data_end.marked) {
      written = WrittenList{
          {}, before.host_name, WrittenWhole(channels.FileLength(kAppendChannel)), false};
    }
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
  NodelistBefore before{channels.HostName(kAppendChannel), {}, {}};
  try {
    AppendIncludeFile(channels, include_name, before, run.written_list);
  } catch (...) {
    channels.fs().Quietly([&before](FileSystem& host) { GiveBack(host, before); });
    throw;
  }
}

std::vector<Text> IncludeNames(RunContext& run) {
  Channels& channels = run.channels;
  std::vector<Text> names;
  channels.OpenChannel(kConfigChannel, kConfigFileName, OpenMode::kInput);
  while (ScanDirective(channels, "INCLUDE")) {
    // The name is the line after the directive, and the scan goes on after it; a directive on the
    // last line ends the run with 62, as the include scan does.
    Text name = channels.ReadLine(kConfigChannel);
    if (!name.empty()) names.push_back(name);
  }
  channels.CloseChannel(kConfigChannel);
  return names;
}

void RunIncludeScan(RunContext& run) {
  run.channels.OpenChannel(kConfigChannel, kConfigFileName, OpenMode::kInput);
  while (ScanDirective(run.channels, "INCLUDE")) IncludeFile(run);
  run.channels.CloseAll();
}

}  // namespace zelta
