// How the run's upper-cased names meet a file system that tells letter case apart.
#include "support/file_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

// One row of the table: the entries in files are created, typed is resolved against them, and the
// result must equal resolved byte for byte.
struct NameCase {
  const char* name;
  // Order matters: a directory must come before the entries inside it, because Make creates one
  // level at a time.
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
  // Longer than the 255 characters that the cut row expects to be kept, so 45 must be dropped.
  const std::string long_name(300, 'n');
  // In the byte-wise row no file is fully upper case, so byte order decides: 'N' (0x4E) sorts
  // before 'n' (0x6E), which puts NodeList.123 ahead of nOdelist.123 and nodelist.123.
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
    // A new directory for each row, set up before Make uses its relative paths; leftovers from an
    // earlier row could otherwise match.
    ScratchDirectory dir;
    for (const std::string& entry : c.files) Make(entry);
    RealFileSystem fs;
    EXPECT_EQ(ResolveName(fs, c.typed), c.resolved);
  }
}

// A name with a directory part from the root is matched from there, component after component.
TEST(ResolveName, AbsolutePathsAreMatchedFromTheRoot) {
  ScratchDirectory dir;
  WriteFile("nodelist.123", "x");
  RealFileSystem fs;
  EXPECT_EQ(ResolveName(fs, dir.path() + "/nodelist.123"), dir.path() + "/nodelist.123");
  // Only the last component is missing, so it alone turns upper case while the existing
  // directories keep their spelling.
  EXPECT_EQ(ResolveName(fs, dir.path() + "/nodelist.zlt"), dir.path() + "/NODELIST.ZLT");
}

}  // namespace
}  // namespace zelta::testing
