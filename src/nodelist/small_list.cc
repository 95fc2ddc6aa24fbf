#include "nodelist/small_list.h"

#include "settings/config_file.h"
#include "settings/selection_file.h"

namespace zelta {

namespace {

bool IsLongComment(const Text& line) { return line.starts_with(';') && TextLength(line) >= 5; }
bool IsZoneLine(const Text& line) { return StartsWithAnyCase(line, "ZONE"); }

void Write(RunContext& run, const Text& line) { run.channels.WriteLine(kSmallListChannel, line); }

// A host line is looked up. With KEEPHOST it is written alone, without its nodes, when its own
// entry does not select it and SectionState is Excluded: its region was looked up and not
// selected, or it stands in an excluded zone (or before the first zone) where no region look-up
// has compared an entry. A zone whose look-ups compare no entry stays ZoneOpen and writes no such
// host line.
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

bool IsRegionLine(std::string_view line) { return line.starts_with("Region"); }
bool IsHostLine(std::string_view line) { return line.starts_with("Host"); }

Text SmallListName(const Text& nodelist_name) {
  return JoinText(LeftPart(nodelist_name, TextLength(nodelist_name) - 3), "zlt");
}

void BuildSmallList(RunContext& run) {
  Text line;
  while (!run.channels.AtEnd(kNodelistChannel)) {
    run.channels.ReadLine(kNodelistChannel, line);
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
  while (!IsRegionLine(current_line)) {
    Write(run, current_line);
    console.PrintText(".");
    run.channels.ReadLine(kNodelistChannel, current_line);
  }
  console.EndLine();
}

void CopyRegionHead(RunContext& run, Text& current_line) {
  // No end test: a region without a host line after it runs into the end of the nodelist (62).
  while (!IsHostLine(current_line)) {
    Write(run, current_line);
    run.channels.ReadLine(kNodelistChannel, current_line);
  }
}

}  // namespace zelta
