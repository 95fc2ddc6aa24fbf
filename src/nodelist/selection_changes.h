// What a new small list changes in the selection, node by node: "--report". The nodes are known
// by their addresses, zone:net/node as the list's Zone, Region and Host lines give them, and a
// node is changed when one of its fields is (its status keyword, name, place, sysop, phone, speed
// or flags). The small list about to be replaced is read first and its nodes held in memory: a
// small list is the operator's selection, a few hundred lines where the full list has tens of
// thousands. The new one is compared with them as it is read. With a BINKD line, the node lines of
// the binkd file are counted too, those added and those removed, read and held the same way.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "nodelist/run_context.h"

namespace zelta {

class SelectionChanges {
 public:
  // The small list `small_list` as it stands before the run replaces it; none is there when it is
  // missing, and then every node of the new one is added.
  void ReadOld(RunContext& run, const Text& small_list);
  // The binkd file `name` as it stands before the run replaces it, missing or not.
  void ReadOldBinkdFile(RunContext& run, const Text& name);

  // Compares the small list now written under `small_list` with the old one and gives the lines
  // that tell the changes: a line for each net with a change, after its zone and region, with
  // the count of each kind, a line for each node, and the total; then, when the binkd file was
  // read before, the count of its node lines added and removed.
  std::vector<Text> Compare(RunContext& run, const Text& small_list);

  // Where a node stands: by its zone, region and net, for the grouping, and its number there.
  struct Place {
    int64_t zone = 0;
    int64_t region = 0;
    int64_t net = 0;
    int64_t node = 0;
    auto operator<=>(const Place&) const = default;
  };

 private:
  struct Node {
    int64_t region = 0;
    std::vector<Text> fields;
  };
  // By zone, net and node, the address, and which of the list's entries of that address it is: a
  // zone's coordinator and a region's of the same number share one (1337:1337/0), and so do nets
  // of one number in zones whose Zone line the small list leaves out.
  using Address = std::tuple<int64_t, int64_t, int64_t, int>;

  std::map<Address, Node> old_;
  std::optional<Text> binkd_file_;
  // In byte order.
  std::vector<Text> old_binkd_lines_;
};

}  // namespace zelta
