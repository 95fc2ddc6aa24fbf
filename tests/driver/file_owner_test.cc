// A run as root in a directory of another user gives every file it makes to that user, on the open
// file and before the file takes any name, so that the user's own later runs can replace it.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

#include <map>
#include <string>
#include <utility>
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

struct SampleRun {
  const char* name;
  std::vector<const char*> arguments;
  const char* config;
  const char* behind_end_mark;  // appended to the sample's list
  size_t made_at_least;
};

const char kWeek[] = "APPLY DIFF\r\nINCLUDE\r\nPOINTS.LST\r\nKEEPHOST\r\n";

// The sample's week, its after-steps left out, in the classic run (a list built from the
// nodediff, an include, the small list) and in an update (the same, and its record); and an
// include into a list with lines behind its end mark, which it keeps aside until it is done.
const SampleRun kSampleRuns[] = {
    {"classic", {"NODELIST.351"}, kWeek, "", 2},
    {"update", {"--update", "NODELIST", "--max-age", "100000"}, kWeek, "", 3},
    {"kept aside", {"NODELIST.351"}, "INCLUDE\r\nPOINTS.LST\r\n", "last week's points\r\n", 2},
};

void WriteSample(const SampleRun& r) {
  for (const auto& [name, bytes] : DirectoryContents(kSample)) WriteFile(name, bytes);
  WriteFile("ZELTA.CFG", r.config);
  WriteFile("NODELIST.351", ReadFile("NODELIST.351") + r.behind_end_mark);
}

// Each of the sample runs, with the files made unnamed and, where the file system has none, under
// hidden names.
TEST(FileOwner, ARunAsRootGivesEveryFileItMakesToTheDirectorysOwnerBeforeItIsNamed) {
  const FileOwner ftn{1234, 567};
  for (const SampleRun& r : kSampleRuns) {
    for (bool unnamed : {true, false}) {
      SCOPED_TRACE(std::string(r.name) + (unnamed ? ", unnamed files" : ", hidden names"));
      ScratchDirectory dir;
      WriteSample(r);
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

// A file the run cannot give away is not left as root's: the run ends through the trap at that
// file, whichever it is, with the file gone and every name as it was or as a whole run leaves it.
// The refusal is the run's own: an update does not take it for the nodediff's fault.
TEST(FileOwner, AFileThatCannotBeGivenAwayEndsTheRunAndIsNotLeft) {
  const FileOwner ftn{1234, 567};
  for (const SampleRun& r : kSampleRuns) {
    for (bool unnamed : {true, false}) {
      SCOPED_TRACE(std::string(r.name) + (unnamed ? ", unnamed files" : ", hidden names"));
      auto run_once = [&](std::optional<size_t> failed,
                          std::map<std::string, std::string>* before) {
        ScratchDirectory dir;
        WriteSample(r);
        if (before != nullptr) *before = DirectoryContents(dir.path());
        WatchedRun run;
        run.fs.ActAsRootAmong(ftn);
        if (!unnamed) run.fs.DisableUnnamedFiles();
        if (failed) run.fs.FailOperation("give-to", *failed, EPERM);
        ProgramEnded ended = run.Run(r.arguments);
        EXPECT_EQ(ended.exit_status, failed ? 51 : 0);
        if (failed) {
          std::vector<std::string> rows = ScreenRows(ScreenAsText(run.console.screen()));
          EXPECT_EQ(rows.back(), "Reason: Operation not permitted");
        }
        EXPECT_EQ(run.fs.open_handles(), 0u);
        return std::pair(run.fs.made.size(), DirectoryContents(dir.path()));
      };
      std::map<std::string, std::string> before;
      const auto [made, whole] = run_once(std::nullopt, &before);
      for (size_t failed = 0; failed < made; ++failed) {
        SCOPED_TRACE("the file made " + std::to_string(failed + 1) + ". cannot be given away");
        for (const auto& [name, bytes] : run_once(failed, nullptr).second) {
          bool as_before = before.count(name) != 0 && before.at(name) == bytes;
          bool as_whole = whole.count(name) != 0 && whole.at(name) == bytes;
          EXPECT_TRUE(as_before || as_whole) << name;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zelta::testing
