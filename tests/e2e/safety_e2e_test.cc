// What the operator's files go through when runs overlap, when a name is planted where the small
// list goes, when a killed run left its hidden files, and when a file-size limit stops a write.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "helpers/binary_run.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

const std::string kSample = std::string(ZELTA_SOURCE_DIR) + "/sample";
const char kHeld[] = "Another ZELTA run is working on these files. Try again later.";

std::map<std::string, std::string> SampleFiles() { return DirectoryContents(kSample); }

void WriteFiles(const std::map<std::string, std::string>& files) {
  for (const auto& [name, bytes] : files) WriteFile(name, bytes);
}

// The files a run leaves, with the small list's header (it carries the time of the run) cut off.
std::map<std::string, std::string> WithoutHeaders(std::map<std::string, std::string> files) {
  for (auto& [name, bytes] : files) {
    if (bytes.starts_with(";A ") && bytes.find("Compiled by ZELTA.") != std::string::npos) {
      bytes = bytes.substr(bytes.find("\r\n") + 2);
    }
  }
  return files;
}

// The sample week run once, and run twice one after the other, in scratch directories.
std::map<std::string, std::string> FilesAfterRuns(int runs) {
  ScratchDirectory dir;
  WriteFiles(SampleFiles());
  for (int i = 0; i < runs; ++i) RunZelta(dir.path(), {"NODELIST.351"});
  return WithoutHeaders(DirectoryContents(dir.path()));
}

TEST(SafetyEndToEnd, ARunFindingItsDirectoryHeldEndsWith55AndTouchesNothing) {
  ScratchDirectory dir;
  WriteFiles(SampleFiles());
  std::map<std::string, std::string> before = DirectoryContents(dir.path());
  int held = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  BinaryResult result = RunZelta(dir.path(), {"NODELIST.351"});
  close(held);
  EXPECT_EQ(result.exit_status, 55);
  EXPECT_EQ(result.output, std::string("\nZELTA, V1.00\n\n") + kHeld + "\n");
  EXPECT_EQ(DirectoryContents(dir.path()), before);
  // The nodelist's own directory is held as well when it is another one.
  std::filesystem::create_directory("lists");
  WriteFile("lists/NODELIST.351", before["NODELIST.351"]);
  held = open("lists", O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  result = RunZelta(dir.path(), {"lists/NODELIST.351"});
  close(held);
  EXPECT_EQ(result.exit_status, 55);
}

// A nodelist path that no lock can be taken on (a loop of links) is not the lock's concern: the run
// goes on and meets the problem where it opens the file, or first misses the configuration file.
TEST(SafetyEndToEnd, APathThatCannotBeLockedIsReportedWhereTheRunUsesIt) {
  const std::string banner = "\nZELTA, V1.00\n\n";
  struct Case {
    const char* name;
    bool config;
    std::string output;
    int exit_status;
  };
  const Case cases[] = {
      {"the include meets it", true,
       banner + "Checking .CFG\nAdding P.LST to LOOP/NODELIST.123\n\n"
                "An untrapped error has been encountered. Please report the\n"
                "circumstances so that it may be fixed. Err#= 76\nFile: LOOP/NODELIST.123\n"
                "Reason: Too many levels of symbolic links\n",
       76},
      {"the configuration file is missing first", false,
       banner + "\nA required file was not found in current directory. Ensure\n\n"
                "this program and the nodelist are in the same directory.\nFile: ZELTA.CFG\n",
       53},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    ASSERT_EQ(symlink("LOOP", "LOOP"), 0);
    if (c.config) WriteFile("ZELTA.CFG", CrLf({"INCLUDE", "P.LST"}));
    WriteFile("P.LST", CrLf({";S point"}));
    BinaryResult result = RunZelta(dir.path(), {"LOOP/NODELIST.123"});
    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_EQ(result.output, c.output);
  }
}

// A second run started while the first is in its after-steps ends with 55, and the first leaves
// the files of a run that had the directory to itself.
TEST(SafetyEndToEnd, OverlappingRunsLeaveTheFilesOfOneRun) {
  ScratchDirectory marks;
  const std::string started = marks.path() + "/started";
  ScratchDirectory dir;
  std::map<std::string, std::string> files = SampleFiles();
  // The command waits until the second run is over, so the two surely overlap.
  files["ZELTA.CFG"] = "APPLY DIFF\r\nINCLUDE\r\nPOINTS.LST\r\nKEEPHOST\r\nSHELL touch " + started +
                       "; while [ ! -e " + started + ".done ]; do sleep 0.01; done\r\n" +
                       "DELETE OLD\r\nRENAME\r\n";
  WriteFiles(files);
  BinaryResult first;
  std::thread first_run([&] { first = RunZelta(dir.path(), {"NODELIST.351"}); });
  for (int i = 0; i < 1000 && !FileExists(started); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(FileExists(started));
  BinaryResult second = RunZelta(dir.path(), {"NODELIST.351"});
  WriteFile(started + ".done", "");
  first_run.join();
  EXPECT_EQ(second.exit_status, 55);
  EXPECT_EQ(second.output, std::string("\nZELTA, V1.00\n\n") + kHeld + "\n");
  EXPECT_EQ(first.exit_status, 0) << first.output;
  std::map<std::string, std::string> once = FilesAfterRuns(1);
  once["ZELTA.CFG"] = files["ZELTA.CFG"];
  EXPECT_EQ(WithoutHeaders(DirectoryContents(dir.path())), once);
}

// Runs started at the same moment: each pair leaves what one run leaves, or what two runs one
// after the other leave; never a mixture, and never a missing list.
TEST(SafetyEndToEnd, RunsStartedTogetherNeverMixTheirWork) {
  const std::map<std::string, std::string> once = FilesAfterRuns(1);
  const std::map<std::string, std::string> twice = FilesAfterRuns(2);
  int overlapped = 0;
  for (int pair = 0; pair < 20; ++pair) {
    SCOPED_TRACE(pair);
    ScratchDirectory dir;
    WriteFiles(SampleFiles());
    BinaryResult a;
    BinaryResult b;
    std::thread run_a([&] { a = RunZelta(dir.path(), {"NODELIST.351"}); });
    std::thread run_b([&] { b = RunZelta(dir.path(), {"NODELIST.351"}); });
    run_a.join();
    run_b.join();
    std::map<std::string, std::string> left = WithoutHeaders(DirectoryContents(dir.path()));
    bool one_held = (a.exit_status == 55) != (b.exit_status == 55);
    EXPECT_TRUE(a.exit_status == 0 || a.exit_status == 55) << a.output;
    EXPECT_TRUE(b.exit_status == 0 || b.exit_status == 55) << b.output;
    EXPECT_EQ(left, one_held ? once : twice);
    overlapped += one_held;
  }
  std::printf("runs started together: %d of 20 pairs overlapped\n", overlapped);
}

// A command that outlives the run does not keep the directory locked: the lock is not inherited.
TEST(SafetyEndToEnd, ACommandLeftRunningDoesNotHoldTheNextRunOff) {
  ScratchDirectory dir;
  WriteFile("NODELIST.123", ";A list\r\n");
  WriteFile("ZELTA.CFG", "SHELL sleep 2 >/dev/null 2>&1 &\r\n");
  ASSERT_EQ(RunZelta(dir.path(), {"NODELIST.123"}).exit_status, 0);
  BinaryResult next = RunZelta(dir.path(), {"NODELIST.123"});
  EXPECT_EQ(next.exit_status, 0) << next.output;
}

// A name planted where the small list goes is replaced when the list is complete, never followed
// or written through.
TEST(SafetyEndToEnd, APlantedNameAtTheSmallListIsReplacedNotFollowed) {
  for (const char* planted : {"symbolic link", "FIFO"}) {
    SCOPED_TRACE(planted);
    ScratchDirectory dir;
    WriteFile("NODELIST.123", ";A list\r\n;S comment\r\n");
    WriteFile("ZELTA.CFG", "");
    WriteFile("victim.txt", "must stay");
    if (std::string(planted) == "FIFO") {
      ASSERT_EQ(mkfifo("NODELIST.ZLT", 0644), 0);
    } else {
      ASSERT_EQ(symlink("victim.txt", "NODELIST.ZLT"), 0);
    }
    // A FIFO nobody reads would hold a run that wrote into it for ever.
    int reader = open("NODELIST.ZLT", O_RDONLY | O_NONBLOCK);
    BinaryResult result = RunZelta(dir.path(), {"NODELIST.123"});
    if (reader >= 0) close(reader);
    EXPECT_EQ(result.exit_status, 0) << result.output;
    struct stat info;
    ASSERT_EQ(lstat("NODELIST.ZLT", &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_TRUE(ReadFile("NODELIST.ZLT").ends_with(";A list\r\n;S comment\r\n"));
    EXPECT_EQ(ReadFile("victim.txt"), "must stay");
  }
}

// Without unnamed files a killed run leaves its hidden file; the next run, holding the directory,
// removes what a run of its own naming left and nothing else.
TEST(SafetyEndToEnd, HiddenFilesAKilledRunLeftAreRemovedByTheNext) {
  ScratchDirectory dir;
  WriteFiles(SampleFiles());
  for (int attempt = 0; attempt < 100; ++attempt) {
    WriteFile(".NODELIST.358.zelta-" + std::to_string(attempt), "left by a killed run");
  }
  WriteFile(".NODELIST.ZLT.zelta-7", "left by a killed run");
  for (const char* kept :
       {".profile", ".NODELIST.358.zelta-x", ".zelta-3", "NODELIST.358.zelta-1"}) {
    WriteFile(kept, "not ours");
  }
  BinaryResult result = RunZelta(dir.path(), {"NODELIST.351"});
  EXPECT_EQ(result.exit_status, 0) << result.output;
  std::map<std::string, std::string> left = WithoutHeaders(DirectoryContents(dir.path()));
  std::map<std::string, std::string> wanted = FilesAfterRuns(1);
  for (const char* kept :
       {".profile", ".NODELIST.358.zelta-x", ".zelta-3", "NODELIST.358.zelta-1"}) {
    wanted[kept] = "not ours";
  }
  EXPECT_EQ(left, wanted);
}

// A file-size limit (ulimit -f) makes the write fail instead of killing the run: it ends with 61
// as on a full disk, and last week's small list keeps its name.
TEST(SafetyEndToEnd, AFileSizeLimitEndsTheRunAsAFullDisk) {
  ScratchDirectory dir;
  std::string nodelist = ";A list\r\n";
  while (nodelist.size() < 20000) nodelist += ";S a comment line that the small list copies\r\n";
  WriteFile("NODELIST.123", nodelist);
  WriteFile("ZELTA.CFG", "");
  WriteFile("NODELIST.ZLT", "last week");
  struct rlimit before;
  getrlimit(RLIMIT_FSIZE, &before);
  struct rlimit limit = before;
  limit.rlim_cur = 8192;
  setrlimit(RLIMIT_FSIZE, &limit);
  BinaryResult result = RunZelta(dir.path(), {"NODELIST.123"});
  setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_EQ(result.signal_number, 0);
  EXPECT_EQ(result.exit_status, 61) << result.output;
  // The limit takes part of a write, which counts as a full disk, and the message says so.
  EXPECT_TRUE(
      result.output.ends_with("Err#= 61\nFile: NODELIST.zlt\nReason: No space left on device\n"))
      << result.output;
  EXPECT_EQ(ReadFile("NODELIST.ZLT"), "last week");
}

}  // namespace
}  // namespace zelta::testing
