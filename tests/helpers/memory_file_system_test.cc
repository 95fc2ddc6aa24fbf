// The file system in memory keeps a file open under its handle as the disk does, whatever becomes
// of its name: a run that removes an unpacked nodediff once its channel holds it reads on.
#include "helpers/memory_file_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace zelta::testing {
namespace {

std::string ReadAll(MemoryFileSystem& fs, int handle) {
  std::string bytes(64, '\0');
  bytes.resize(fs.Read(handle, 0, bytes.data(), bytes.size()));
  return bytes;
}

TEST(MemoryFileSystem, AnOpenFileOutlivesItsName) {
  struct Case {
    const char* name;
    std::function<void(MemoryFileSystem&)> change;
    std::map<std::string, std::string> files_after;
  };
  const Case cases[] = {
      {"removed", [](MemoryFileSystem& fs) { fs.Remove("A"); }, {{"B", "other"}}},
      {"renamed",
       [](MemoryFileSystem& fs) { fs.RenameNoReplace("A", "C"); },
       {{"B", "other"}, {"C", "held on"}}},
      {"replaced", [](MemoryFileSystem& fs) { fs.RenameReplacing("B", "A"); }, {{"A", "other"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem fs;
    fs.files["A"] = "held";
    fs.files["B"] = "other";
    int reader = fs.Open("A", OpenFor::kReading);
    int writer = fs.Open("A", OpenFor::kAppending);
    c.change(fs);
    const char more[] = " on";
    fs.Write(writer, more, 3);
    EXPECT_EQ(ReadAll(fs, reader), "held on");
    EXPECT_EQ(fs.Identify(reader), fs.Identify(writer));
    EXPECT_EQ(fs.files, c.files_after);
    fs.Close(reader);
    fs.Close(writer);
    EXPECT_EQ(fs.open_handles(), 0u);
  }
}

}  // namespace
}  // namespace zelta::testing
