// A run as root in a directory of another user gives every file it makes to that user, on the open
// file and before the file takes any name, so that the user's own later runs can replace it.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

#include <map>
#include <string>
#include <vector>

#include "helpers/in_process_run.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

const std::string kSample = std::string(ZELTA_SOURCE_DIR) + "/sample";

// Notes where in the calls each file the run makes is made.
class MadeFilesWatch : public FaultFileSystem {
 public:
  int Open(const std::string& path, OpenFor how) override {
    size_t at = calls().size();
    int handle = FaultFileSystem::Open(path, how);
    if (how == OpenFor::kReplacing || how == OpenFor::kCreatingExclusive) made.push_back(at);
    return handle;
  }
  std::optional<int> OpenUnnamed(const std::string& directory) override {
    size_t at = calls().size();
    std::optional<int> handle = FaultFileSystem::OpenUnnamed(directory);
    if (handle) made.push_back(at);
    return handle;
  }
  std::vector<size_t> made;
};

struct WatchedRun : RunParts<MadeFilesWatch> {
  ProgramEnded Run(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "zelta");
    return program.Run(ParseCommandLine(static_cast<int>(arguments.size()), arguments.data()));
  }
};

size_t Count(const std::vector<RecordedCall>& calls, const std::string& operation) {
  size_t count = 0;
  for (const RecordedCall& call : calls) count += call.operation == operation ? 1 : 0;
  return count;
}

// The sample's week in the classic run (a list built from a nodediff, an include whose end mark
// keeps what stood behind it aside, the small list) and in an update (the same, and its record),
// with the files made unnamed and, where the file system has none, under hidden names.
TEST(FileOwner, ARunAsRootGivesEveryFileItMakesToTheDirectorysOwnerBeforeItIsNamed) {
  const FileOwner ftn{1234, 567};
  struct Run {
    const char* name;
    std::vector<const char*> arguments;
    std::string config;
    size_t made_at_least;
  };
  const Run runs[] = {
      {"classic", {"NODELIST.351"}, "", 2},
      {"update",
       {"--update", "NODELIST", "--max-age", "100000"},
       "APPLY DIFF\r\nINCLUDE\r\nPOINTS.LST\r\nKEEPHOST\r\n",
       3},
  };
  for (const Run& r : runs) {
    for (bool unnamed : {true, false}) {
      SCOPED_TRACE(std::string(r.name) + (unnamed ? ", unnamed files" : ", hidden names"));
      ScratchDirectory dir;
      for (const auto& [name, bytes] : DirectoryContents(kSample)) WriteFile(name, bytes);
      if (!r.config.empty()) WriteFile("ZELTA.CFG", r.config);
      WatchedRun run;
      run.fs.ActAsRootAmong(ftn);
      if (!unnamed) run.fs.DisableUnnamedFiles();
      ProgramEnded ended = run.Run(r.arguments);
      ASSERT_EQ(ended.exit_status, 0) << ScreenAsText(run.console.screen());
      const std::vector<RecordedCall>& calls = run.fs.calls();
      EXPECT_GE(run.fs.made.size(), r.made_at_least);
      // Each file goes to the owner straight after it is made: before a byte is written to it and
      // before it takes a name.
      for (size_t at : run.fs.made) {
        ASSERT_LT(at + 2, calls.size());
        SCOPED_TRACE(calls[at].path);
        EXPECT_EQ(calls[at + 1].operation, "owner-of");
        EXPECT_EQ(calls[at + 1].path, ".");
        EXPECT_EQ(calls[at + 2].operation, "give-to");
        EXPECT_EQ(calls[at + 2].path,
                  (calls[at].operation == "open-unnamed" ? "./<unnamed>" : calls[at].path) +
                      " to 1234:567");
      }
      EXPECT_EQ(Count(calls, "give-to"), run.fs.made.size());
      EXPECT_EQ(run.fs.open_handles(), 0u);
    }
  }
}

// Root in its own directory, and any other user anywhere, gives nothing away: an ordinary user
// cannot, and does not ask whose the directory is.
TEST(FileOwner, NoOtherRunGivesFilesAway) {
  for (bool root : {true, false}) {
    SCOPED_TRACE(root ? "root in its own directory" : "an ordinary user");
    ScratchDirectory dir;
    for (const auto& [name, bytes] : DirectoryContents(kSample)) WriteFile(name, bytes);
    WatchedRun run;
    if (root) run.fs.ActAsRootAmong({0, 0});
    ASSERT_EQ(run.Run({"NODELIST.351"}).exit_status, 0);
    EXPECT_EQ(Count(run.fs.calls(), "owner-of"), root ? run.fs.made.size() : 0u);
    EXPECT_EQ(Count(run.fs.calls(), "give-to"), 0u);
  }
}

// A file the run cannot give away is not left as root's: the run ends through the trap, with
// the file gone and nothing under its name.
TEST(FileOwner, AFileThatCannotBeGivenAwayEndsTheRun) {
  ScratchDirectory dir;
  for (const auto& [name, bytes] : DirectoryContents(kSample)) WriteFile(name, bytes);
  const std::map<std::string, std::string> before = DirectoryContents(dir.path());
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed files" : "hidden names");
    WatchedRun run;
    run.fs.ActAsRootAmong({1234, 567});
    if (!unnamed) run.fs.DisableUnnamedFiles();
    run.fs.FailOperation("give-to", 0, EPERM);
    ProgramEnded ended = run.Run({"NODELIST.351"});
    EXPECT_EQ(ended.exit_status, 75);
    std::vector<std::string> rows = ScreenRows(ScreenAsText(run.console.screen()));
    EXPECT_EQ(rows.back(), "Reason: Operation not permitted");
    EXPECT_EQ(DirectoryContents(dir.path()), before);
    EXPECT_EQ(run.fs.open_handles(), 0u);
  }
}

}  // namespace
}  // namespace zelta::testing
