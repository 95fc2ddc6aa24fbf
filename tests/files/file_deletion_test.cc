// DeleteFiles on real directories: which files a name matches, in which order they go, and what a
// failure leaves behind.
#include "files/file_deletion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "helpers/always_resume.h"
#include "helpers/fault_file_system.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

const std::set<std::string> kFixture = {
    "NODELIST.123", "nodelist.124", "NODELIST",  "NODEDIFF.130", "README",
    ".hidden",      "sub/A.TXT",    "sub/b.txt", "sub/.keep",    "sub/inner/C.TXT",
};

void MakeFixture() {
  std::filesystem::create_directories("sub/inner");
  std::filesystem::create_directory("empty");
  for (const std::string& name : kFixture) WriteFile(name, name);
}

std::set<std::string> FilesLeft() {
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    if (entry.is_regular_file()) left.insert(entry.path().lexically_relative(".").string());
  }
  return left;
}

std::vector<std::string> Removed(const FaultFileSystem& fs) {
  std::vector<std::string> removed;
  for (const RecordedCall& call : fs.calls()) {
    if (call.operation == "remove") removed.push_back(call.path);
  }
  return removed;
}

// Deletes `name` among the files `fixture` names (already written) and checks that exactly
// `removed` went, in that order, and everything else stayed.
void ExpectDeletes(const std::string& name, const std::set<std::string>& fixture,
                   const std::vector<std::string>& removed) {
  FaultFileSystem fs;
  GuardedFileSystem guarded(fs);
  DeleteFiles(guarded, name);
  EXPECT_EQ(Removed(fs), removed);
  std::set<std::string> expected_left = fixture;
  for (const std::string& gone : removed) expected_left.erase(gone);
  EXPECT_EQ(FilesLeft(), expected_left);
}

TEST(DeleteFiles, DeletesTheOrdinaryFilesANameMatchesInByteWiseOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> removed;  // in the order of removal
  };
  const Case cases[] = {
      {"NODELIST.*", {"NODELIST.123", "nodelist.124"}},
      {"node*", {"NODEDIFF.130", "NODELIST", "NODELIST.123", "nodelist.124"}},
      {"*.*", {"NODEDIFF.130", "NODELIST", "NODELIST.123", "README", "nodelist.124"}},
      {"*", {"NODEDIFF.130", "NODELIST", "NODELIST.123", "README", "nodelist.124"}},
      {"*.1*", {"NODEDIFF.130", "NODELIST.123", "nodelist.124"}},
      {"nodelist.12?", {"NODELIST.123", "nodelist.124"}},
      {"?ODE*.1?3", {"NODELIST.123"}},
      {"sub/", {"sub/A.TXT", "sub/b.txt"}},
      {"SUB/*.TXT", {"sub/A.TXT", "sub/b.txt"}},
      {"Sub/Inner/c.txt", {"sub/inner/C.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    MakeFixture();
    ExpectDeletes(c.name, kFixture, c.removed);
  }
}

TEST(DeleteFiles, ANameWithoutWildcardsDeletesOnlyTheFileItResolvesTo) {
  ScratchDirectory dir;
  WriteFile("nodelist.123", "lower");
  WriteFile("NODELIST.123", "upper");
  FaultFileSystem fs;
  GuardedFileSystem guarded(fs);
  DeleteFiles(guarded, "nodelist.123");
  EXPECT_EQ(FilesLeft(), std::set<std::string>{"nodelist.123"});
  DeleteFiles(guarded, "NODELIST.123");
  EXPECT_TRUE(FilesLeft().empty());
}

// On Linux "?" and "*" can stand in a file name: a name that names a real file deletes that file
// only, and wildcards match only when no file has the name.
TEST(DeleteFiles, ANameThatNamesARealFileIsNoPattern) {
  struct Case {
    const char* name;
    std::vector<std::string> removed;
  };
  const Case cases[] = {
      {"NODE?.123", {"NODE?.123"}},
      {"node?.123", {"NODE?.123"}},
      {"NODE*.123", {"NODE*.123"}},
      {"NODE?.124", {"NODEX.124"}},
  };
  const std::set<std::string> fixture = {"NODE?.123", "NODE*.123", "NODEX.123", "NODEX.124"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    for (const std::string& name : fixture) WriteFile(name, name);
    ExpectDeletes(c.name, fixture, c.removed);
  }
}

TEST(DeleteFiles, FailsWithoutDeletingWhenNothingMatches) {
  struct Case {
    const char* name;
    int code;
  };
  const Case cases[] = {
      {"", kInvalidArgument},
      {"NOMATCH.*", kFileNotFound},
      {"NODELIST.999", kFileNotFound},
      {"sub", kFileNotFound},
      {".hidden", kFileNotFound},
      {"empty/", kFileNotFound},
      {"NOWHERE/*.*", kPathNotFound},
      {"NOWHERE/", kPathNotFound},
      {"nowhere/NODELIST.123", kPathNotFound},
      {"README/X", kPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    MakeFixture();
    FaultFileSystem fs;
    GuardedFileSystem guarded(fs);
    try {
      DeleteFiles(guarded, c.name);
      ADD_FAILURE() << "no error";
    } catch (const RunError& error) {
      EXPECT_EQ(error.code(), c.code);
    }
    EXPECT_EQ(FilesLeft(), kFixture);
  }
}

// The test may run as root, whom unlinking never refuses: the owner's write bit decides.
TEST(DeleteFiles, StopsAtAReadOnlyMatchAndKeepsWhatWasDeletedBeforeIt) {
  ScratchDirectory dir;
  for (const char* name : {"A.LST", "B.LST", "C.LST"}) WriteFile(name, name);
  chmod("B.LST", 0444);
  FaultFileSystem fs;
  GuardedFileSystem guarded(fs);
  try {
    DeleteFiles(guarded, "*.LST");
    ADD_FAILURE() << "no error";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), kAccessDenied);
  }
  EXPECT_EQ(FilesLeft(), (std::set<std::string>{"B.LST", "C.LST"}));
}

// A directory the run may not write to keeps its files; root may remove them all the same, and
// the host's refusal is then put in place.
TEST(DeleteFiles, ADirectoryWithoutWritePermissionRefusesTheRemoval) {
  ScratchDirectory dir;
  std::filesystem::create_directory("locked");
  WriteFile("locked/NODELIST.123", "x");
  chmod("locked", 0555);
  FaultFileSystem fs;
  if (geteuid() == 0) fs.FailOperation("remove", 0, EACCES);
  GuardedFileSystem guarded(fs);
  try {
    DeleteFiles(guarded, "LOCKED/NODELIST.123");
    ADD_FAILURE() << "no error";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), kAccessDenied);
  }
  EXPECT_EQ(Removed(fs), std::vector<std::string>{"locked/NODELIST.123"});
  chmod("locked", 0755);
  EXPECT_EQ(FilesLeft(), std::set<std::string>{"locked/NODELIST.123"});
}

TEST(DeleteFiles, ADiskMediaErrorOnARemovalIsRetriedByTheTrap) {
  ScratchDirectory dir;
  WriteFile("NODELIST.123", "x");
  FaultFileSystem fs;
  fs.FailOperation("remove", 0, EIO);
  GuardedFileSystem guarded(fs);
  AlwaysResume trap;
  guarded.Arm(trap);
  DeleteFiles(guarded, "NODELIST.123");
  EXPECT_EQ(trap.codes, std::vector<int>{kDiskMediaError});
  EXPECT_TRUE(FilesLeft().empty());
}

// A file renamed to another letter case from outside after the run listed its directory is
// still the file the name stands for, and goes.
TEST(DeleteFiles, AFileRenamedFromOutsideSinceTheListingIsFound) {
  ScratchDirectory dir;
  WriteFile("NODELIST.123", "list");
  WriteFile("README", "readme");
  FaultFileSystem fs;
  GuardedFileSystem guarded(fs);
  // A name that is not there has the directory listed into the run's index.
  guarded.names().Resolve("absent.txt");
  ASSERT_EQ(guarded.names().Resolve("nodelist.123"), "NODELIST.123");
  std::filesystem::rename("NODELIST.123", "Nodelist.123");
  DeleteFiles(guarded, "nodelist.123");
  EXPECT_EQ(FilesLeft(), std::set<std::string>{"README"});
}

}  // namespace
}  // namespace zelta::testing
