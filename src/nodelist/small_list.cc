#include "nodelist/small_list.h"

#include "settings/config_file.h"
#include "settings/selection_file.h"

namespace zelta {

namespace {

constexpr int kNodelistChannel = 1;
constexpr int kSmallListChannel = 2;

// Line kinds go by the first characters only. Region and host lines count in exact case; a zone
// line in any case.
bool IsLongComment(const Text& line) { return LeftPart(line, 1) == ";" && TextLength(line) >= 5; }
bool IsZoneLine(const Text& line) { return UpperCase(LeftPart(line, 4)) == "ZONE"; }
bool IsRegionLine(const Text& line) { return LeftPart(line, 6) == "Region"; }
bool IsHostLine(const Text& line) { return LeftPart(line, 4) == "Host"; }

void Write(RunContext& run, const Text& line) { run.channels.WriteLine(kSmallListChannel, line); }

// A host line is looked up; with KEEPHOST, the host line of a net that neither its region nor its
// own entry selects is written alone, without its nodes.
void TakeHostLine(RunContext& run, const Text& line) {
  if (!IsHostLine(line)) return;
  CheckNet(run, line);
  const RunFlags& flags = run.flags;
  if (flags.keep_host == 1 && flags.section_state == kExcluded && flags.net_listed == 0) {
    Write(run, line);
  }
}

// One turn of the pass: the rules in their fixed order, each on the line and the flags as the
// rules before it have left them.
void ApplyRules(RunContext& run, Text& line) {
  const RunFlags& flags = run.flags;
  if (IsLongComment(line) && flags.no_comments != 1) Write(run, line);
  if (IsZoneLine(line)) CopyZoneAdmin(run, line);
  if (IsRegionLine(line)) CheckRegion(run, line);
  TakeHostLine(run, line);
  if (flags.keep_host == 1 && IsRegionLine(line)) {
    CopyRegionHead(run, line);
    // The region's first host line is decided by its own entry, like every other host line, not
    // by the net looked up before the region.
    TakeHostLine(run, line);
  }
  if (flags.section_state == kRegionListed || (flags.net_listed == 1 && !IsRegionLine(line))) {
    Write(run, line);
  }
}

}  // namespace

void BuildSmallList(RunContext& run) {
  while (!run.channels.AtEnd(kNodelistChannel)) {
    Text line = run.channels.ReadLine(kNodelistChannel);
    ApplyRules(run, line);
  }
}

void CopyZoneAdmin(RunContext& run, Text& current_line) {
  CheckZone(run, current_line);
  if (run.flags.section_state == kExcluded) return;
  Console& console = run.console;
  console.MoveCursor(12, 1);
  console.PrintText("Writing Zonal Admin Nodes. ");
  console.PrintText(LeftPart(current_line, 6));
  console.EndLine();
  // No end test: a zone without a region line after it runs into the end of the nodelist (62).
  while (LeftPart(current_line, 6) != "Region") {
    Write(run, current_line);
    console.PrintText(".");
    current_line = run.channels.ReadLine(kNodelistChannel);
  }
  console.EndLine();
}

void CopyRegionHead(RunContext& run, Text& current_line) {
  // No end test: a region without a host line after it runs into the end of the nodelist (62).
  while (LeftPart(current_line, 4) != "Host") {
    Write(run, current_line);
    current_line = run.channels.ReadLine(kNodelistChannel);
  }
}

}  // namespace zelta
