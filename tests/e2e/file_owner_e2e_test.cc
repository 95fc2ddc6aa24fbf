// A run made as root in a spool that belongs to another user, as a timer without User= makes it:
// every file the run leaves is the spool owner's, so the owner's own runs after it can replace
// them.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "helpers/archives.h"
#include "helpers/binary_run.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

const std::string kSample = std::string(ZELTA_SOURCE_DIR) + "/sample";

struct Owner {
  uid_t user;
  gid_t group;
};

// The entries of `directory` whose owner or group is not `owner`'s, each with the one it has.
std::vector<std::string> NotOwnedBy(const std::string& directory, Owner owner) {
  std::vector<std::string> others;
  for (const auto& [name, bytes] : DirectoryContents(directory)) {
    struct stat info;
    std::string path = directory + "/" + name;
    if (lstat(path.c_str(), &info) != 0) {
      others.push_back(name + " (gone)");
    } else if (info.st_uid != owner.user || info.st_gid != owner.group) {
      others.push_back(name + " (" + std::to_string(info.st_uid) + ":" +
                       std::to_string(info.st_gid) + ")");
    }
  }
  return others;
}

// Whether a user of no group of the file's can run the program at `path`: each directory on the
// way lets others search it, and the program lets others run it. A build under /root does not.
bool OthersCanRun(const std::string& path) {
  std::filesystem::path at = std::filesystem::absolute(path);
  struct stat info;
  if (stat(at.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) return false;
  for (at = at.parent_path(); at != at.root_path(); at = at.parent_path()) {
    if (stat(at.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) return false;
  }
  return true;
}

// The classic week (a list built from the nodediff, the points included, the small list) and an
// update's (the nodediff unpacked from its archive, the list, the small list, the record), each
// made by root in the owner's spool, then made again by the owner, whose run must replace what
// root's made.
TEST(FileOwnerEndToEnd, ARunAsRootLeavesEveryFileToTheSpoolsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only a run as root can give files away; this test is not";
  const struct passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody here";
  const Owner owner{nobody->pw_uid, nobody->pw_gid};
  const bool owner_can_run = OthersCanRun(ZELTA_BINARY);
  const std::map<std::string, std::string> sample = DirectoryContents(kSample);
  const std::string settings = "INCLUDE\r\nPOINTS.LST\r\nKEEPHOST\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool archived;  // the nodediff comes zipped
    std::vector<std::string> made;
  };
  const Case cases[] = {
      {"classic", {"NODELIST.351"}, false, {"NODELIST.358", "NODELIST.ZLT"}},
      {"update",
       {"--update", "NODELIST", "--max-age", "100000"},
       true,
       {".NODELIST.RECORD", "NODELIST.358", "NODELIST.ZLT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    for (const auto& [name, bytes] : sample) WriteFile(name, bytes);
    WriteFile("ZELTA.CFG", (c.archived ? "" : "APPLY DIFF\r\n") + settings);
    if (c.archived) {
      WriteArchive("NODEDIFF.Z58", "zip", {{"NODEDIFF.358", sample.at("NODEDIFF.358")}});
      std::remove("NODEDIFF.358");
    }
    bool given = chown(dir.path().c_str(), owner.user, owner.group) == 0;
    for (const auto& [name, bytes] : DirectoryContents(dir.path())) {
      given = given && chown(name.c_str(), owner.user, owner.group) == 0;
    }
    if (!given) GTEST_SKIP() << "files cannot be given to nobody here";

    std::map<std::string, std::string> before = DirectoryContents(dir.path());
    BinaryResult as_root = RunZelta(dir.path(), c.arguments);
    ASSERT_EQ(as_root.exit_status, 0) << as_root.output;
    std::vector<std::string> made;
    for (const auto& [name, bytes] : DirectoryContents(dir.path())) {
      if (!before.count(name)) made.push_back(name);
    }
    EXPECT_EQ(made, c.made);
    EXPECT_EQ(NotOwnedBy(dir.path(), owner), std::vector<std::string>{});

    // The owner's next run, with changed settings so that it writes again.
    if (!owner_can_run) continue;
    WriteFile("ZELTA.CFG", (c.archived ? "" : "APPLY DIFF\r\n") + settings + "NOCOMMENTS\r\n");
    ASSERT_EQ(chown("ZELTA.CFG", owner.user, owner.group), 0);
    RunOptions as_owner;
    as_owner.user = static_cast<int>(owner.user);
    as_owner.group = static_cast<int>(owner.group);
    BinaryResult owners_run = RunZeltaWith(as_owner, dir.path(), c.arguments);
    EXPECT_EQ(owners_run.exit_status, 0) << owners_run.output;
    EXPECT_EQ(NotOwnedBy(dir.path(), owner), std::vector<std::string>{});
  }
  if (!owner_can_run) {
    GTEST_SKIP() << "root's runs gave every file away, but nobody cannot reach the built program "
                 << ZELTA_BINARY << ", so the owner's runs after them were not tried";
  }
}

}  // namespace
}  // namespace zelta::testing
