// zelta --check: one line per file, the exit status of the whole check, and nothing written.
#include "driver/check_lists.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "helpers/fault_file_system.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

// A list whose first line states the CRC of "Zone,1,Z" and ",2,Node", each with CR LF.
const std::string kHeader = ";A Test list -- Day number 123 : 44647";
const std::string kList = CrLf({kHeader, "Zone,1,Z", ",2,Node"}) + "\x1A";
// Its nodediff: the header replaced by one that states the CRC of the list it makes.
const std::string kNewHeader = ";A Test list -- Day number 130 : 54852";
const std::string kDiff = CrLf({kHeader, "D1", "A1", kNewHeader, "C2", "A1", ",3,New"});

struct CheckResult {
  int exit_status;
  std::vector<std::string> lines;
};

CheckResult Check(const std::vector<std::string>& names, FaultFileSystem& fs) {
  std::ostringstream out;
  int status = CheckLists(fs, names, out);
  CheckResult result{status, {}};
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) result.lines.push_back(line);
  return result;
}

TEST(CheckLists, OneLinePerFileAndTheExitStatus) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::vector<std::string> checked;
    int exit_status;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a list that holds",
       {{"NODELIST.123", kList}},
       {"NODELIST.123"},
       0,
       {"NODELIST.123: CRC 44647 stated, 44647 computed: ok"}},
      {"a changed line",
       {{"NODELIST.123", CrLf({kHeader, "Zone,1,Z", ",2,Nods"})}},
       {"NODELIST.123"},
       1,
       {"NODELIST.123: CRC 44647 stated, 24484 computed: does not hold"}},
      {"no CRC stated",
       {{"NODELIST.123", CrLf({";A Test list", "Zone,1,Z", ",2,Node"})}},
       {"nodelist.123"},
       0,
       {"nodelist.123: no CRC stated, 44647 computed"}},
      {"converted to LF",
       {{"NODELIST.123", kHeader + "\nZone,1,Z\n,2,Node\n\x1A"}},
       {"NODELIST.123"},
       0,
       {"NODELIST.123: CRC 44647 stated, 38036 computed as stored; line ends not CR LF, with CR "
        "LF 44647: ok, converted, not damaged"}},
      {"stray line ends are no CR LF",
       {{"NODELIST.123", kHeader + "\r\nZone,1,Z\r\n\n,2,Node\r"}},
       {"NODELIST.123"},
       0,
       {"NODELIST.123: CRC 44647 stated, 22707 computed as stored; line ends not CR LF, with CR "
        "LF 44647: ok, converted, not damaged"}},
      {"an empty file",
       {{"EMPTY.LST", ""}},
       {"EMPTY.LST"},
       0,
       {"EMPTY.LST: no CRC stated, 00000 computed"}},
      {"a nodediff after its list",
       {{"NODELIST.123", kList}, {"NODEDIFF.130", kDiff}},
       {"NODELIST.123", "NODEDIFF.130"},
       0,
       {"NODELIST.123: CRC 44647 stated, 44647 computed: ok",
        "NODEDIFF.130 fits NODELIST.123; the list it makes states CRC 54852, 54852 computed: ok"}},
      {"a nodediff with a changed line",
       {{"NODELIST.123", kList},
        {"NODEDIFF.130", CrLf({kHeader, "D1", "A1", kNewHeader, "C2", "A1", ",3,Bad"})}},
       {"NODELIST.123", "NODEDIFF.130"},
       1,
       {"NODELIST.123: CRC 44647 stated, 44647 computed: ok",
        "NODEDIFF.130 fits NODELIST.123; the list it makes states CRC 54852, 36269 computed: does "
        "not hold"}},
      {"a nodediff cut short",
       {{"NODELIST.123", kList}, {"NODEDIFF.130", CrLf({kHeader, "D1", "A1", kNewHeader, "C5"})}},
       {"NODELIST.123", "NODEDIFF.130"},
       1,
       {"NODELIST.123: CRC 44647 stated, 44647 computed: ok",
        "NODEDIFF.130: a command reads past the end of NODELIST.123"}},
      // Without its list before it, a nodediff is a file whose CRC does not hold.
      {"a nodediff alone",
       {{"NODEDIFF.130", kDiff}},
       {"NODEDIFF.130"},
       1,
       {"NODEDIFF.130: CRC 44647 stated, 55837 computed: does not hold"}},
      {"a second copy of the list",
       {{"A.123", kList}, {"B.123", kList}},
       {"A.123", "B.123"},
       0,
       {"A.123: CRC 44647 stated, 44647 computed: ok",
        "B.123: CRC 44647 stated, 44647 computed: ok"}},
      // The first file that cannot be read gives the exit status; the others are still checked.
      {"a missing file",
       {{"NODELIST.123", kList}},
       {"MISSING.123", "NODELIST.123", "GONE.123"},
       53,
       {"MISSING.123: cannot be read (error 53)",
        "NODELIST.123: CRC 44647 stated, 44647 computed: ok",
        "GONE.123: cannot be read (error 53)"}},
      {"a directory", {}, {"."}, 75, {".: not a regular file (error 75)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    for (const auto& [name, bytes] : c.files) WriteFile(name, bytes);
    std::map<std::string, std::string> before = DirectoryContents(dir.path());
    FaultFileSystem fs;
    CheckResult result = Check(c.checked, fs);
    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_EQ(result.lines, c.lines);
    EXPECT_EQ(DirectoryContents(dir.path()), before);
    for (const RecordedCall& call : fs.calls()) {
      EXPECT_TRUE(call.operation != "write" && call.operation != "open-unnamed") << call.operation;
    }
    EXPECT_EQ(fs.open_handles(), 0u);
  }
}

// Every real list states a CRC that holds, once CR LF is put back where it was converted, but the
// hand-edited one; the real nodediff fits its list and makes one that holds.
TEST(CheckLists, TheRealLists) {
  const std::filesystem::path data = ZELTA_SHARED_DATA;
  if (!std::filesystem::exists(data)) GTEST_SKIP() << "no shared nodelists at " << data;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
    std::string name = entry.path().filename().string();
    bool nodediff = name.find("diff") != std::string::npos || name.starts_with("tqwnet.d");
    if (!entry.is_regular_file() || nodediff || name == "README.md") continue;
    SCOPED_TRACE(entry.path().string());
    bool hand_edited = entry.path().string().find("hand-edited") != std::string::npos;
    FaultFileSystem fs;
    CheckResult result = Check({entry.path().string()}, fs);
    EXPECT_EQ(result.exit_status, hand_edited ? 1 : 0) << result.lines.at(0);
  }
  const std::filesystem::path chain = data / "chains" / "fidonet_362-003";
  FaultFileSystem fs;
  CheckResult result =
      Check({(chain / "nodelist.362").string(), (chain / "nodediff.003").string()}, fs);
  EXPECT_EQ(result.exit_status, 0);
  ASSERT_EQ(result.lines.size(), 2u);
  EXPECT_TRUE(result.lines[1].ends_with("; the list it makes states CRC 02616, 02616 computed: ok"))
      << result.lines[1];
}

}  // namespace
}  // namespace zelta::testing
