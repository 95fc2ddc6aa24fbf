// How the run's upper-cased names meet a file system that tells letter case apart.
#include "files/name_resolver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/text.h"
#include "files/guarded_file_system.h"
#include "helpers/fault_file_system.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

struct NameCase {
  const char* name;
  std::vector<std::string> files;  // created first; a name ending in "/" is a directory
  std::string typed;
  std::string resolved;
};

void Make(const std::string& entry) {
  if (entry.ends_with('/')) {
    mkdir(entry.c_str(), 0755);
  } else {
    WriteFile(entry, "x");
  }
}

TEST(ResolveName, MatchesEachComponentInAnyCase) {
  const std::string long_name(300, 'n');
  const NameCase cases[] = {
      {"exact upper case", {"NODELIST.123"}, "nodelist.123", "NODELIST.123"},
      {"lower-case file", {"nodelist.123"}, "NODELIST.123", "nodelist.123"},
      {"upper case wins among variants",
       {"nodelist.123", "NODELIST.123", "Nodelist.123"},
       "nodelist.123",
       "NODELIST.123"},
      {"else the byte-wise smallest",
       {"nodelist.123", "nOdelist.123", "NodeList.123"},
       "NODELIST.123",
       "NodeList.123"},
      {"nothing matches: the upper-case name", {"nodelist.124"}, "nodelist.zlt", "NODELIST.ZLT"},
      {"directory part in another case",
       {"Sub/", "Sub/nodelist.123"},
       "sub/NODELIST.123",
       "Sub/nodelist.123"},
      {"new file in a directory of another case", {"sub/"}, "SUB/nodelist.zlt", "sub/NODELIST.ZLT"},
      {"missing directory stays upper case", {}, "nodir/file", "NODIR/FILE"},
      {"dot components", {"sub/", "sub/a.txt"}, "./sub/../sub/A.TXT", "./sub/../sub/a.txt"},
      {"cut to 255 characters", {}, long_name, std::string(255, 'N')},
      {"blanks stay", {"two words.txt"}, "TWO WORDS.TXT", "two words.txt"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    for (const std::string& entry : c.files) Make(entry);
    RealFileSystem fs;
    EXPECT_EQ(NameResolver(fs).Resolve(c.typed), c.resolved);
  }
}

// A name with a directory part from the root is matched from there, component after component.
TEST(ResolveName, AbsolutePathsAreMatchedFromTheRoot) {
  ScratchDirectory dir;
  WriteFile("nodelist.123", "x");
  RealFileSystem fs;
  NameResolver names(fs);
  EXPECT_EQ(names.Resolve(dir.path() + "/nodelist.123"), dir.path() + "/nodelist.123");
  EXPECT_EQ(names.Resolve(dir.path() + "/nodelist.zlt"), dir.path() + "/NODELIST.ZLT");
}

size_t CountOf(const FaultFileSystem& fs, const std::string& operation) {
  return std::count_if(fs.calls().begin(), fs.calls().end(),
                       [&](const RecordedCall& call) { return call.operation == operation; });
}

// Opens `name` for reading as a channel does, closes it again and gives the path it was found
// under.
std::string OpenedAs(GuardedFileSystem& fs, const std::string& name) {
  std::string host_name;
  fs.Close(fs.names().OpenForReading(name, host_name));
  return host_name;
}

// A directory crowded with other files, as an operator's often is.
void MakeCrowdedDirectory(const std::vector<std::string>& settings_files) {
  for (int i = 0; i < 20; ++i) WriteFile("FILE" + std::to_string(i) + ".TXT", "x");
  for (const std::string& name : settings_files) WriteFile(name, "x");
}

// The settings files are opened at every zone, region and host line: a spelling in another case
// costs one search of the directory per run, not one per line.
TEST(NameResolver, SearchesTheDirectoryOnceForANameInAnotherCase) {
  ScratchDirectory dir;
  MakeCrowdedDirectory({"zelta.ctl"});
  FaultFileSystem host;
  GuardedFileSystem fs(host);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(OpenedAs(fs, "ZELTA.CTL"), "zelta.ctl");
  EXPECT_EQ(CountOf(host, "list"), 1u);
  // The upper-case spelling fails once; afterwards the found spelling is opened at once.
  EXPECT_EQ(CountOf(host, "open"), 6u);
}

TEST(NameResolver, ANameFoundMissingIsNotSearchedForAgainUntilTheRunMakesIt) {
  ScratchDirectory dir;
  MakeCrowdedDirectory({});
  FaultFileSystem host;
  GuardedFileSystem fs(host);
  EXPECT_EQ(fs.names().Resolve("nodelist.zlt"), "NODELIST.ZLT");
  EXPECT_EQ(fs.names().Resolve("nodelist.zlt"), "NODELIST.ZLT");
  EXPECT_EQ(CountOf(host, "list"), 1u);
  // The run's own create is in the index at once.
  fs.Close(fs.Open("nodelist.zlt", OpenFor::kReplacing));
  EXPECT_EQ(fs.names().Resolve("NODELIST.ZLT"), "nodelist.zlt");
  EXPECT_EQ(CountOf(host, "list"), 1u);
}

// What the run itself does to a name is seen by the next look-up of it, also by one that opens
// nothing, and costs no search: the index of the directory's names follows the run's own changes.
// Only a directory renamed away has its names listed again.
TEST(NameResolver, TheRunsOwnChangesToADirectoryAreSeenByTheNextLookUp) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // a name ending in "/" is a directory
    std::string typed;
    std::string first;  // what the name stands for before the change
    std::function<void(GuardedFileSystem&)> change;
    std::string after;
    size_t searches;
  };
  const Case cases[] = {
      {"the upper-case spelling made",
       {"zelta.ctl"},
       "zelta.ctl",
       "zelta.ctl",
       [](GuardedFileSystem& fs) { fs.Close(fs.Open("ZELTA.CTL", OpenFor::kReplacing)); },
       "ZELTA.CTL",
       1},
      {"the spelling found removed",
       {"zelta.ctl", "zelta.CTL"},
       "zelta.ctl",
       "zelta.CTL",
       [](GuardedFileSystem& fs) { fs.Remove("zelta.CTL"); },
       "zelta.ctl",
       1},
      {"the spelling found renamed",
       {"zelta.ctl"},
       "zelta.ctl",
       "zelta.ctl",
       [](GuardedFileSystem& fs) { fs.RenameNoReplace("zelta.ctl", "Zelta.Ctl"); },
       "Zelta.Ctl",
       1},
      {"a smaller spelling renamed into place",
       {"zelta.ctl", "other"},
       "zelta.ctl",
       "zelta.ctl",
       [](GuardedFileSystem& fs) { fs.RenameReplacing("other", "ZELTA.ctl"); },
       "ZELTA.ctl",
       1},
      {"the directory it was found in renamed, another put in its place",
       {"sub/", "sub/zelta.ctl", "other/", "other/Zelta.Ctl"},
       "SUB/ZELTA.CTL",
       "sub/zelta.ctl",
       [](GuardedFileSystem& fs) {
         fs.RenameNoReplace("sub", "gone");
         fs.RenameNoReplace("other", "sub");
       },
       "sub/Zelta.Ctl",
       3},
      {"a file of another name made beside it",
       {"zelta.ctl"},
       "zelta.ctl",
       "zelta.ctl",
       [](GuardedFileSystem& fs) { fs.Close(fs.Open("NODELIST.ZLT", OpenFor::kReplacing)); },
       "zelta.ctl",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    for (const std::string& entry : c.files) Make(entry);
    FaultFileSystem host;
    GuardedFileSystem fs(host);
    EXPECT_EQ(OpenedAs(fs, c.typed), c.first);
    c.change(fs);
    EXPECT_EQ(fs.names().Resolve(c.typed), c.after);
    EXPECT_EQ(OpenedAs(fs, c.typed), c.after);
    EXPECT_EQ(CountOf(host, "list"), c.searches);
  }
}

// Someone other than the run renamed the file: the kept spelling no longer opens, and the
// directory is searched again.
TEST(NameResolver, AKeptSpellingThatNoLongerOpensIsSearchedForAgain) {
  ScratchDirectory dir;
  MakeCrowdedDirectory({"zelta.ctl"});
  FaultFileSystem host;
  GuardedFileSystem fs(host);
  EXPECT_EQ(OpenedAs(fs, "ZELTA.CTL"), "zelta.ctl");
  ASSERT_EQ(std::rename("zelta.ctl", "Zelta.Ctl"), 0);
  EXPECT_EQ(OpenedAs(fs, "ZELTA.CTL"), "Zelta.Ctl");
  ASSERT_EQ(std::remove("Zelta.Ctl"), 0);
  std::string host_name;
  try {
    fs.names().OpenForReading("ZELTA.CTL", host_name);
    ADD_FAILURE() << "a missing file opened";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), kFileNotFound);
  }
}

// A directory crowded with lower-case names, as a file-echo inbound is, is listed once however
// many of them the run looks up: each is opened by the spelling the listing gave. A listing made
// for another purpose serves as well; a name that has come from outside since is found by one
// more listing, and one that is missing costs that listing once.
TEST(NameResolver, ACrowdedDirectoryIsListedOnceForAllItsNames) {
  ScratchDirectory dir;
  for (int i = 0; i < 300; ++i) WriteFile("file" + std::to_string(i) + ".tic", "x");
  FaultFileSystem host;
  GuardedFileSystem fs(host);
  for (int i = 0; i < 300; ++i) {
    std::string name = "file" + std::to_string(i) + ".tic";
    EXPECT_EQ(OpenedAs(fs, UpperCase(name)), name);
  }
  EXPECT_EQ(CountOf(host, "list"), 1u);
  // The upper-case spelling was tried once, before the listing.
  EXPECT_EQ(CountOf(host, "open"), 301u);

  WriteFile("late.tic", "x");
  EXPECT_EQ(OpenedAs(fs, "LATE.TIC"), "late.tic");
  EXPECT_EQ(CountOf(host, "list"), 2u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fs.names().Resolve("never.tic"), "NEVER.TIC");
  EXPECT_EQ(CountOf(host, "list"), 3u);

  FaultFileSystem other_host;
  GuardedFileSystem other(other_host);
  other.List(".", [](std::string_view name) { return name.starts_with('.'); });
  EXPECT_EQ(OpenedAs(other, "FILE7.TIC"), "file7.tic");
  EXPECT_EQ(CountOf(other_host, "list"), 1u);
}

}  // namespace
}  // namespace zelta::testing
