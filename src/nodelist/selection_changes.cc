/*
 * Tells how a rewritten small list differs from the one it replaced, as lines for the operator.
 * ReadOld runs before the list is replaced and fills a map keyed by address and occurrence;
 * Compare runs after, looks up each new node there and erases what it finds, so the leftovers are
 * the removed nodes. ListWalk turns lines into addressed nodes for both readings, so both are
 * numbered by the same rules. The changes are then sorted and grouped by net. Node lines of a
 * binkd file are compared as plain sorted text, and only if ReadOldBinkdFile was called first.
 */
#include "nodelist/selection_changes.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "files/channel_numbers.h"
#include "files/guarded_file_system.h"
#include "nodelist/binkd_file.h"

namespace zelta {

namespace {

// The fields of a node line after its number, as a change names them; the flags are the rest.
constexpr const char* kFieldNames[] = {"status", "name", "place", "sysop", "phone", "speed"};
constexpr size_t kFlagsField = 6;

// Empty fields are kept, so "a,,b" gives three, and the result holds at least one field even for
// an empty line.
std::vector<Text> SplitAtCommas(const Text& line) {
  std::vector<Text> fields;
  size_t from = 0;
  for (size_t comma; (comma = line.find(',', from)) != Text::npos; from = comma + 1) {
    fields.push_back(line.substr(from, comma - from));
  }
  fields.push_back(line.substr(from));
  return fields;
}

// At most nine digits, so std::stoll cannot overflow; a sign or a blank makes the text no number.
std::optional<int64_t> WholeNumber(const Text& text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != Text::npos) {
    return std::nullopt;
  }
  return std::stoll(text);
}

// A node line with its address, read in the list's order: the lines of Zone, Region and Host set
// where the nodes after them stand.
struct AddressedNode {
  SelectionChanges::Place place;
  std::vector<Text> fields;  // status keyword, name, place, sysop, phone, speed, flags
  int occurrence = 0;        // of its address in the list, from 0
};

// Carries the place from line to line, so each reading of a list needs a fresh walk and must pass
// it the lines in order.
class ListWalk {
 public:
  // The node of `line`; none for a comment or a line that names no node.
  std::optional<AddressedNode> Take(const Text& line) {
    if (line.empty() || line.front() == ';') return std::nullopt;
    std::vector<Text> fields = SplitAtCommas(line);
    if (fields.size() < 2) return std::nullopt;
    std::optional<int64_t> number = WholeNumber(fields[1]);
    if (!number) return std::nullopt;
    Text keyword = UpperCase(fields[0]);
    if (keyword == "ZONE") {
      // A Zone or Region line also opens a net of its own number: "Zone,2" stands at 2:2/0, and
      // "Region,24" after it at 2:24/0.
      place_ = {*number, 0, *number, 0};
    } else if (keyword == "REGION") {
      place_ = {place_.zone, *number, *number, 0};
    } else if (keyword == "HOST") {
      place_ = {place_.zone, place_.region, *number, 0};
    } else {
      // With any other keyword, or an empty one, the line is a node of the net opened last.
      place_.node = *number;
    }
    // The count is taken before it is raised, so the first entry of an address gets 0 and the next
    // 1.
    AddressedNode node{place_, {fields[0]}, seen_[{place_.zone, place_.net, place_.node}]++};
    // The number at index 1 is left out, as the address has it, so each later field moves down
    // one: the speed goes from 6 to 5.
    for (size_t i = 2; i < fields.size() && i <= kFlagsField; ++i) {
      node.fields.push_back(fields[i]);
    }
    // Pads a short line with empty fields, so that the flags land at index 6 and two nodes can be
    // compared index by index.
    node.fields.resize(kFlagsField);
    Text flags;
    for (size_t i = kFlagsField + 1; i < fields.size(); ++i) {
      if (i > kFlagsField + 1) flags += ',';
      flags += fields[i];
    }
    node.fields.push_back(std::move(flags));
    return node;
  }

 private:
  SelectionChanges::Place place_;
  std::map<std::tuple<int64_t, int64_t, int64_t>, int> seen_;
};

// Each small list line, from a channel of its own.
template <typename Taking>
void ReadSmallList(RunContext& run, const Text& small_list, Taking taking) {
  Channels& channels = run.channels;
  channels.OpenChannel(kReportChannel, small_list, OpenMode::kInput);
  Text line;
  while (!channels.AtEnd(kReportChannel)) {
    channels.ReadLine(kReportChannel, line);
    taking(line);
  }
  channels.CloseChannel(kReportChannel);
}

Text AddressText(const SelectionChanges::Place& place) {
  return std::to_string(place.zone) + ":" + std::to_string(place.net) + "/" +
         std::to_string(place.node);
}

// Both lists must have the seven fields Take gives. The comparison is exact, so a change of letter
// case alone counts.
Text ChangedFields(const std::vector<Text>& before, const std::vector<Text>& after) {
  Text changed;
  for (size_t i = 0; i < after.size(); ++i) {
    if (before[i] == after[i]) continue;
    changed += (changed.empty() ? "" : ", ") + Text(i < kFlagsField ? kFieldNames[i] : "flags");
  }
  return changed;
}

enum class ChangeKind { kAdded, kRemoved, kChanged };

struct Change {
  SelectionChanges::Place place;
  ChangeKind kind;
  Text told;
};

struct Counts {
  int added = 0;
  int removed = 0;
  int changed = 0;
  void Count(ChangeKind kind) {
    // The conditional yields the counter itself, not a copy, so the increment reaches the member.
    ++(kind == ChangeKind::kAdded ? added : kind == ChangeKind::kRemoved ? removed : changed);
  }
  Text Told() const {
    return std::to_string(added) + " added, " + std::to_string(removed) + " removed, " +
           std::to_string(changed) + " changed";
  }
};

// Region 0 means that no Region line came between the Zone line and the net, so none is named.
Text NetHeading(const SelectionChanges::Place& place) {
  Text heading = "Zone " + std::to_string(place.zone);
  if (place.region != 0) heading += ", region " + std::to_string(place.region);
  return heading + ", net " + std::to_string(place.net);
}

Text NodeTold(const char* what, const SelectionChanges::Place& place,
              const std::vector<Text>& fields) {
  return Text("  ") + what + " " + AddressText(place) + " " + fields[1] + ", " + fields[2];
}

// The changes by zone, region and net, a heading with the counts for each net.
std::vector<Text> Grouped(std::vector<Change> changes, const Text& small_list) {
  if (changes.empty()) return {UpperCase(small_list) + ": no change in the selection"};
  // Grouping below takes runs of neighbours, so the changes of a net must stand together. Place
  // compares zone, region, net, then node; equal places keep the order Compare added them in,
  // removed nodes last.
  std::stable_sort(changes.begin(), changes.end(),
                   [](const Change& a, const Change& b) { return a.place < b.place; });
  std::vector<Text> lines = {"Changes in the selection, " + UpperCase(small_list) +
                             " against the list it replaces:"};
  Counts total;
  for (size_t first = 0; first < changes.size();) {
    const SelectionChanges::Place& net = changes[first].place;
    size_t end = first;
    Counts counts;
    // The change at `first` matches itself, so every turn takes at least one and the outer loop
    // moves on.
    auto same_net = [&](const Change& change) {
      return change.place.zone == net.zone && change.place.region == net.region &&
             change.place.net == net.net;
    };
    while (end < changes.size() && same_net(changes[end])) counts.Count(changes[end++].kind);
    lines.push_back(NetHeading(net) + ": " + counts.Told());
    for (size_t i = first; i < end; ++i) {
      lines.push_back(changes[i].told);
      total.Count(changes[i].kind);
    }
    first = end;
  }
  lines.push_back("Total: " + total.Told());
  return lines;
}

// A node line whose hosts changed is one removed and one added: binkd reads lines, not nodes.
std::vector<Text> SortedBinkdLines(RunContext& run, const Text& name) {
  std::vector<Text> lines = ReadBinkdNodeLines(run.channels, name).value_or(std::vector<Text>());
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Both lists must be sorted, as std::set_difference requires. Repeats count: a line found three
// times in `lines` and once in `others` adds two.
size_t CountNotIn(const std::vector<Text>& lines, const std::vector<Text>& others) {
  std::vector<Text> missing;
  std::set_difference(lines.begin(), lines.end(), others.begin(), others.end(),
                      std::back_inserter(missing));
  return missing.size();
}

}  // namespace

void SelectionChanges::ReadOld(RunContext& run, const Text& small_list) {
  GuardedFileSystem& fs = run.channels.fs();
  bool exists = KindOfNamed(fs, small_list) != EntryKind::kMissing;
  if (!exists) return;
  ListWalk walk;
  ReadSmallList(run, small_list, [&](const Text& line) {
    if (std::optional<AddressedNode> node = walk.Take(line)) {
      // The region is held beside the fields, not in the key, so a net moved to another region
      // still finds its old nodes and the move alone is no change.
      old_[{node->place.zone, node->place.net, node->place.node, node->occurrence}] = {
          node->place.region, std::move(node->fields)};
    }
  });
}

void SelectionChanges::ReadOldBinkdFile(RunContext& run, const Text& name) {
  binkd_file_ = name;
  old_binkd_lines_ = SortedBinkdLines(run, name);
}

std::vector<Text> SelectionChanges::Compare(RunContext& run, const Text& small_list) {
  std::vector<Change> changes;
  ListWalk walk;
  ReadSmallList(run, small_list, [&](const Text& line) {
    std::optional<AddressedNode> node = walk.Take(line);
    if (!node) return;
    // Entries sharing an address are paired by their order. If the first of two goes, the second
    // is compared with it, and the old second is told as removed.
    auto old = old_.find({node->place.zone, node->place.net, node->place.node, node->occurrence});
    if (old == old_.end()) {
      changes.push_back(
          {node->place, ChangeKind::kAdded, NodeTold("added", node->place, node->fields)});
      return;
    }
    Text changed = ChangedFields(old->second.fields, node->fields);
    if (!changed.empty()) {
      changes.push_back(
          {node->place, ChangeKind::kChanged,
           "  changed " + AddressText(node->place) + " " + node->fields[1] + ": " + changed});
    }
    // Erased whether changed or not, since whatever stays in the map is taken as removed.
    old_.erase(old);
  });
  for (const auto& [address, node] : old_) {
    Place place{std::get<0>(address), node.region, std::get<1>(address), std::get<2>(address)};
    changes.push_back({place, ChangeKind::kRemoved, NodeTold("removed", place, node.fields)});
  }
  // The old list is used up here; another Compare without a new ReadOld would tell every node as
  // added.
  old_.clear();
  std::vector<Text> lines = Grouped(std::move(changes), small_list);
  if (binkd_file_) {
    std::vector<Text> binkd_lines = SortedBinkdLines(run, *binkd_file_);
    lines.push_back("Node lines of " + ShownBinkdFileName(*binkd_file_) + ": " +
                    std::to_string(CountNotIn(binkd_lines, old_binkd_lines_)) + " added, " +
                    std::to_string(CountNotIn(old_binkd_lines_, binkd_lines)) + " removed");
    old_binkd_lines_.clear();
  }
  return lines;
}

}  // namespace zelta
