// Host paths taken apart and put together again.
#include "base/paths.h"

#include <gtest/gtest.h>

namespace zelta::testing {
namespace {

TEST(Paths, DirectoryAndLastComponent) {
  struct Case {
    const char* path;
    const char* directory;
    const char* last;
  };
  // The split falls at the last slash: "/A/B/C" gives "/A/B" and "C", and "SUB/" leaves an empty
  // last component. A path without a slash has the directory ".", while a leading slash stays as
  // "/".
  const Case cases[] = {
      {"NODELIST.123", ".", "NODELIST.123"},
      {"NL/NODELIST.123", "NL", "NODELIST.123"},
      {"./NODELIST.123", ".", "NODELIST.123"},
      {"/NODELIST.123", "/", "NODELIST.123"},
      {"/A/B/C", "/A/B", "C"},
      {"SUB/", "SUB", ""},
      {"", ".", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DirectoryOf(c.path), c.directory);
    EXPECT_EQ(LastComponent(c.path), c.last);
  }
}

TEST(Paths, PathInAddsNothingForTheCurrentDirectory) {
  struct Case {
    const char* directory;
    const char* name;
    const char* path;
  };
  // An empty directory and a plain "." add nothing, but "./" is kept. A slash is put in where the
  // directory does not end in one, so "NL" and "NL/" both give "NL/X".
  const Case cases[] = {
      {"", "X", "X"},          {".", "X", "X"},     {"./", "X", "./X"},
      {"/", "X", "/X"},        {"NL", "X", "NL/X"}, {"NL/", "X", "NL/X"},
      {"/A/B", "X", "/A/B/X"}, {"..", "X", "../X"}, {"NL", "..", "NL/.."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.directory) + " + " + c.name);
    EXPECT_EQ(PathIn(c.directory, c.name), c.path);
  }
}

}  // namespace
}  // namespace zelta::testing
