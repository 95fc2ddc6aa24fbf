// The small list of a real weekly nodelist (about 35000 lines) for an operator in zone 1: what must
// hold of every line, checked against the nodelist itself.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "helpers/binary_run.h"
#include "helpers/real_lists.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

const std::string kRealNodelist =
    std::string(ZELTA_SHARED_DATA) + "/chains/fidonet_362-003/nodelist.362";

bool StartsWith(const std::string& line, const std::string& prefix) {
  return line.compare(0, prefix.size(), prefix) == 0;
}
bool IsLongComment(const std::string& line) { return line.size() >= 5 && line[0] == ';'; }
bool IsZoneLine(const std::string& line) {
  std::string head = line.substr(0, 4);
  for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return head == "ZONE";
}

// The nodelist lines (by index) that the small list holds after its two first lines, matched in
// order; a long comment may stand twice in a row. Fails when a line is not from the nodelist or
// out of order.
std::set<size_t> MatchInOrder(const std::vector<std::string>& small,
                              const std::vector<std::string>& nodelist) {
  std::set<size_t> matched;
  size_t next = 1;
  for (size_t k = 2; k < small.size(); ++k) {
    if (IsLongComment(small[k]) && small[k] == small[k - 1]) continue;
    while (next < nodelist.size() && nodelist[next] != small[k]) ++next;
    if (next == nodelist.size()) {
      ADD_FAILURE() << "line " << k + 1 << " of the small list is not in the nodelist after the "
                    << "lines before it: " << small[k];
      break;
    }
    matched.insert(next++);
  }
  return matched;
}

TEST(SmallListOnARealNodelist, SelectedNetsAreWholeAndNothingElseOfTheirKind) {
  NEEDS_REAL_LISTS(kRealNodelist);
  const std::string original = ReadFile(kRealNodelist);
  const std::vector<std::string> nodelist = SplitCrLf(original);
  // Region 13 whole, two nets of zone 1 and one of zone 6 (which cannot be excluded).
  const std::vector<std::string> selection = {"REGION,13", "HOST,102,", "HOST,396,", "host,600,"};
  const std::vector<std::string> selected_nets = {"Host,102,", "Host,396,", "Host,600,"};
  struct Case {
    const char* name;
    std::vector<std::string> config;
    bool keep_host;
  };
  const Case cases[] = {
      {"zone 1 operator", {"EXCLUDE 2", "EXCLUDE 3", "EXCLUDE 4", "EXCLUDE 5"}, false},
      {"with NOCOMMENTS and KEEPHOST",
       {"NOCOMMENTS", "KEEPHOST", "EXCLUDE 2", "EXCLUDE 3", "EXCLUDE 4", "EXCLUDE 5"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteFile("NODELIST.362", original);
    WriteFile("ZELTA.CFG", CrLf(c.config));
    WriteFile("ZELTA.CTL", CrLf(selection));
    BinaryResult result = RunZelta(dir.path(), {"NODELIST.362"});
    ASSERT_EQ(result.exit_status, 0) << result.output;
    EXPECT_TRUE(StartsWith(ScreenRow(result.output, 17), "Processing Complete. No Errors."));

    const std::vector<std::string> small = SplitCrLf(ReadFile("NODELIST.ZLT"));
    ASSERT_GE(small.size(), 2u);
    EXPECT_TRUE(
        std::regex_match(small[0], std::regex(";A NODELIST\\.362 .* Compiled by ZELTA\\.")));
    EXPECT_EQ(small[1], nodelist[0]);
    EXPECT_LT(small.size(), nodelist.size() / 5);
    const std::set<size_t> written = MatchInOrder(small, nodelist);

    // Walk the nodelist knowing the region and the net each line belongs to.
    bool region_selected = false;
    bool in_net = false;
    bool net_selected = false;
    size_t nets_seen = 0;
    for (size_t i = 1; i < nodelist.size(); ++i) {
      const std::string& line = nodelist[i];
      bool is_written = written.count(i) != 0;
      if (IsZoneLine(line)) {
        region_selected = in_net = false;
      } else if (StartsWith(line, "Region")) {
        region_selected = line.substr(0, 9) == "Region,13";
        in_net = false;
        if (region_selected) {
          EXPECT_TRUE(is_written) << line;
        }
      } else if (StartsWith(line, "Host")) {
        in_net = true;
        net_selected = false;
        for (const std::string& net : selected_nets) net_selected |= StartsWith(line, net);
        nets_seen += net_selected;
        EXPECT_EQ(is_written, c.keep_host || net_selected || region_selected) << line;
      } else if (region_selected || (in_net && net_selected)) {
        EXPECT_TRUE(is_written) << "missing from a selected region or net: " << line;
      } else if (in_net && !IsLongComment(line)) {
        EXPECT_FALSE(is_written) << "from a net not selected: " << line;
      }
    }
    EXPECT_EQ(nets_seen, selected_nets.size());
  }
}

}  // namespace
}  // namespace zelta::testing
