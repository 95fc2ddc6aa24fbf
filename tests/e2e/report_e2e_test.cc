// --report across the real fidonet weeks 362 and 003: what a run tells of the changes in the
// selection is what a line diff of the two small lists by address gives, computed here by a script
// that knows nothing of zelta's code; nothing when the change is outside the selection or no small
// list is written. Each run is the built binary in a fresh directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "helpers/binary_run.h"
#include "helpers/real_lists.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

namespace fs = std::filesystem;

const std::string kFidonet = std::string(ZELTA_SHARED_DATA) + "/chains/fidonet_362-003";
const std::string kTqwnet = std::string(ZELTA_SHARED_DATA) + "/chains/tqwnet_325-002";

// The nodes of each small list by address (zone:net/node, as its Zone, Region and Host lines set
// them, and which entry of that address it is: a zone's and a region's coordinator of one number
// share one), compared field by field, printed in the report's layout.
constexpr char kByAddress[] = R"(
import sys

FIELDS = ["status", "name", "place", "sysop", "phone", "speed"]

def nodes(path):
    found = {}
    seen = {}
    zone = region = net = 0
    with open(path, "rb") as f:
        data = f.read().split(b"\x1a")[0].decode("latin-1")
    for line in data.replace("\r\n", "\n").split("\n"):
        if not line or line.startswith(";"):
            continue
        parts = line.split(",")
        if len(parts) < 2 or not parts[1].isdigit():
            continue
        keyword, number = parts[0].upper(), int(parts[1])
        if keyword == "ZONE":
            zone, region, net, node = number, 0, number, 0
        elif keyword == "REGION":
            region, net, node = number, number, 0
        elif keyword == "HOST":
            net, node = number, 0
        else:
            node = number
        fields = (parts[2:7] + [""] * 5)[:5]
        entry = seen.get((zone, net, node), 0)
        seen[(zone, net, node)] = entry + 1
        found[(zone, net, node, entry)] = (region, [parts[0]] + fields + [",".join(parts[7:])])
    return found

old, new = nodes(sys.argv[1]), nodes(sys.argv[2])
changes = []
for address, (region, fields) in new.items():
    place = (address[0], region, address[1], address[2])
    told = "%d:%d/%d" % address[:3]
    if address not in old:
        changes.append((place, "added", "  added %s %s, %s" % (told, fields[1], fields[2])))
        continue
    changed = [FIELDS[i] if i < 6 else "flags"
               for i in range(7) if old[address][1][i] != fields[i]]
    if changed:
        changes.append((place, "changed",
                        "  changed %s %s: %s" % (told, fields[1], ", ".join(changed))))
for address, (region, fields) in old.items():
    if address not in new:
        place = (address[0], region, address[1], address[2])
        changes.append((place, "removed", "  removed %d:%d/%d %s, %s"
                        % (address[:3] + (fields[1], fields[2]))))
name = sys.argv[3]
if not changes:
    print(name + ": no change in the selection")
    sys.exit(0)
changes.sort(key=lambda change: change[0])
print("Changes in the selection, %s against the list it replaces:" % name)
def counted(group):
    kinds = [kind for _, kind, _ in group]
    return "%d added, %d removed, %d changed" % (
        kinds.count("added"), kinds.count("removed"), kinds.count("changed"))
nets = {}
for change in changes:
    nets.setdefault(change[0][:3], []).append(change)
for (zone, region, net), group in sorted(nets.items()):
    heading = "Zone %d" % zone + (", region %d" % region if region else "") + ", net %d" % net
    print(heading + ": " + counted(group))
    for _, _, told in group:
        print(told)
print("Total: " + counted(changes))
)";

// The script's report for the two small lists; empty when there is no Python to run it.
std::string ByAddress(const std::string& old_list, const std::string& new_list,
                      const std::string& name) {
  WriteFile("by_address.py", kByAddress);
  std::string command =
      "python3 by_address.py '" + old_list + "' '" + new_list + "' '" + name + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string output;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  if (pclose(pipe) != 0) return "";
  fs::remove("by_address.py");
  return output;
}

bool HasPython() { return std::system("python3 -c pass > /dev/null 2>&1") == 0; }

void Deliver(const std::string& file, const std::string& as, const std::string& from = kFidonet) {
  fs::copy_file(from + "/" + file, as);
  fs::permissions(as, fs::perms::owner_write, fs::perm_options::add);
}

const std::vector<std::string> kQuietReport = {"--quiet",  "--report",  "--update",
                                               "NODELIST", "--max-age", "100000"};

// A region, and two nets, across the week: cron mails the report, and nothing on other days.
TEST(Report, TheChangesOfTheWeekAreThoseOfTheSmallListsByAddress) {
  NEEDS_REAL_LISTS(kFidonet);
  if (!HasPython()) GTEST_SKIP() << "no python3 to compute the changes independently";
  for (const std::vector<std::string>& selection :
       {std::vector<std::string>{"REGION,10"}, {"HOST,102,", "HOST,207,"}}) {
    SCOPED_TRACE(selection.front());
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", CrLf({"NOCOMMENTS"}));
    WriteFile("ZELTA.CTL", CrLf(selection));
    Deliver("nodelist.362", "NODELIST.362");
    BinaryResult first = RunZelta(dir.path(), kQuietReport);
    ASSERT_EQ(first.exit_status, 0) << first.output;
    // The first small list replaces none: every node is added.
    WriteFile("none.zlt", "");
    EXPECT_EQ(first.output, ByAddress("none.zlt", "NODELIST.ZLT", "NODELIST.ZLT"));
    EXPECT_NE(first.output.find("\nTotal: "), std::string::npos) << first.output;
    EXPECT_TRUE(first.output.ends_with(" added, 0 removed, 0 changed\n")) << first.output;
    fs::copy_file("NODELIST.ZLT", "last_week.zlt");
    Deliver("nodediff.003", "NODEDIFF.003");
    BinaryResult week = RunZelta(dir.path(), kQuietReport);
    ASSERT_EQ(week.exit_status, 0) << week.output;
    std::string expected = ByAddress("last_week.zlt", "NODELIST.ZLT", "NODELIST.ZLT");
    ASSERT_TRUE(expected.starts_with("Changes in the selection")) << expected;
    EXPECT_EQ(week.output, expected);
    // The day after: no small list is written, and nothing is told.
    BinaryResult quiet = RunZelta(dir.path(), kQuietReport);
    EXPECT_EQ(quiet.exit_status, 0);
    EXPECT_EQ(quiet.output, "");
  }
}

// Selections whose small lists hold one address twice: tqwnet's zone and region coordinators
// (1337:1337/0), and the nets of zones whose Zone line the packaged settings leave out, which the
// small list then sets in the zone before them. The same list made again changes nothing; a week
// changes what the script finds.
TEST(Report, AnAddressTheSmallListHoldsTwiceIsTwoNodes) {
  NEEDS_REAL_LISTS(kFidonet);
  NEEDS_REAL_LISTS(kTqwnet);
  if (!HasPython()) GTEST_SKIP() << "no python3 to compute the changes independently";
  struct Case {
    const char* name;
    std::string config;
    std::string selection;
    std::string from, list, next, diff, record;
  };
  const std::string examples = std::string(ZELTA_SOURCE_DIR) + "/packaging/examples/";
  const Case cases[] = {
      {"tqwnet", CrLf({"KEEPHOST"}), CrLf({"HOST,1,"}), kTqwnet, "tqwnet.325", "TQWNET.ZLT",
       "tqwnet.d32", ".TQWNET.RECORD"},
      {"the packaged settings", CrLf({"KEEPHOST", "EXCLUDE 2", "EXCLUDE 3", "EXCLUDE 4"}),
       ReadFile(examples + "ZELTA.CTL"), kFidonet, "nodelist.362", "NODELIST.ZLT", "nodediff.003",
       ".NODELIST.RECORD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", c.config);
    WriteFile("ZELTA.CTL", c.selection);
    Deliver(c.list, c.list, c.from);
    std::vector<std::string> arguments = kQuietReport;
    arguments[3] = c.list.substr(0, c.list.find('.'));
    ASSERT_EQ(RunZelta(dir.path(), arguments).exit_status, 0);
    // Made again from the same list, with no record to say so.
    ASSERT_TRUE(fs::remove(c.record));
    BinaryResult again = RunZelta(dir.path(), arguments);
    EXPECT_EQ(again.exit_status, 0);
    EXPECT_EQ(again.output, c.next + ": no change in the selection\n");
    fs::copy_file(c.next, "last_week.zlt");
    Deliver(c.diff, c.diff, c.from);
    BinaryResult week = RunZelta(dir.path(), arguments);
    ASSERT_EQ(week.exit_status, 0) << week.output;
    EXPECT_EQ(week.output, ByAddress("last_week.zlt", c.next, c.next));
  }
}

// The classic run reports too; a change outside the selection is none in it.
TEST(Report, AChangeOutsideTheSelectionIsNoChangeInIt) {
  NEEDS_REAL_LISTS(kFidonet);
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", CrLf({"NOCOMMENTS"}));
  WriteFile("ZELTA.CTL", CrLf({"REGION,10"}));
  Deliver("nodelist.362", "NODELIST.362");
  ASSERT_EQ(RunZelta(dir.path(), {"--quiet", "NODELIST.362"}).exit_status, 0);
  // A node of region 13 moves town.
  std::string list = ReadFile("NODELIST.362");
  size_t region13 = list.find("\r\nRegion,13,");
  ASSERT_NE(region13, std::string::npos);
  size_t place = list.find("Mid_Atlantic", region13);
  list.replace(place, 12, "Far_Atlantic");
  WriteFile("NODELIST.362", list);
  BinaryResult outside = RunZelta(dir.path(), {"--quiet", "--report", "NODELIST.362"});
  EXPECT_EQ(outside.exit_status, 0);
  EXPECT_EQ(outside.output, "NODELIST.ZLT: no change in the selection\n");
  // Shown after the screen when not quiet; one inside it is told.
  place = list.find("\r\nRegion,10,");
  list.replace(list.find("Los_Angeles_CA", place), 14, "Santa_Monica_CA");
  WriteFile("NODELIST.362", list);
  BinaryResult inside = RunZelta(dir.path(), {"--report", "NODELIST.362"});
  EXPECT_EQ(inside.exit_status, 0);
  std::string told =
      "Changes in the selection, NODELIST.ZLT against the list it replaces:\n"
      "Zone 1, region 10, net 10: 0 added, 0 removed, 1 changed\n"
      "  changed 1:10/0 Calif_Nevada: place\n"
      "Total: 0 added, 0 removed, 1 changed\n";
  EXPECT_TRUE(inside.output.ends_with("\n" + told)) << inside.output;
  EXPECT_TRUE(inside.output.starts_with("\nZELTA, V1.00")) << inside.output;
}

// A node that moves to another net has another address: removed from the one, added to the
// other; a status keyword and an empty flag field are fields like the others.
TEST(Report, ANodeThatMovesNetsIsRemovedFromOneAndAddedToTheOther) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", CrLf({"NOCOMMENTS"}));
  WriteFile("ZELTA.CTL", CrLf({"REGION,13"}));
  auto list = [](const std::vector<std::string>& nodes) {
    std::vector<std::string> lines = {
        ";A Tiny list for Friday, December 18, 2026 -- Day number 352",
        "Zone,1,Zone_One,Town,Coordinator,1-555-555-0100,9600",
        "Region,13,Region_13,Town,Coordinator,1-555-555-0130,9600"};
    lines.insert(lines.end(), nodes.begin(), nodes.end());
    return CrLf(lines);
  };
  WriteFile("NODELIST.352", list({"Host,260,Hill_Net,Hilltop,Host,1-555-555-0260,9600,CM",
                                  ",1,Summit,Hilltop,Cara,1-555-555-0261,9600,CM",
                                  ",2,Slope,Hilltop,Dan,1-555-555-0262,9600,,XA",
                                  "Host,261,Dale_Net,Dale,Host,1-555-555-0270,9600,CM"}));
  ASSERT_EQ(RunZelta(dir.path(), {"--quiet", "NODELIST.352"}).exit_status, 0);
  WriteFile("NODELIST.352", list({"Host,260,Hill_Net,Hilltop,Host,1-555-555-0260,9600,CM",
                                  "Down,2,Slope,Hilltop,Dan,1-555-555-0262,9600,,XB",
                                  "Host,261,Dale_Net,Dale,Host,1-555-555-0270,9600,CM",
                                  ",5,Summit,Hilltop,Cara,1-555-555-0261,9600,CM"}));
  BinaryResult moved = RunZelta(dir.path(), {"--quiet", "--report", "NODELIST.352"});
  EXPECT_EQ(moved.exit_status, 0);
  EXPECT_EQ(moved.output,
            "Changes in the selection, NODELIST.ZLT against the list it replaces:\n"
            "Zone 1, region 13, net 260: 0 added, 1 removed, 1 changed\n"
            "  removed 1:260/1 Summit, Hilltop\n"
            "  changed 1:260/2 Slope: status, flags\n"
            "Zone 1, region 13, net 261: 1 added, 0 removed, 0 changed\n"
            "  added 1:261/5 Summit, Hilltop\n"
            "Total: 1 added, 1 removed, 1 changed\n");
}

}  // namespace
}  // namespace zelta::testing
