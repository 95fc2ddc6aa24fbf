#include "files/directory_locks.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace zelta {

namespace {

struct Candidate {
  FileIdentity identity;
  std::string directory;
};

bool LockedFirst(const Candidate& a, const Candidate& b) {
  return std::pair(a.identity.device, a.identity.inode) <
         std::pair(b.identity.device, b.identity.inode);
}

// Which directory `directory` names; none when it cannot be told (missing, a loop of links, a
// directory on the way that cannot be searched, a failing disk).
std::optional<FileIdentity> IdentityOf(GuardedFileSystem& fs, const std::string& directory) {
  try {
    return fs.Untrapped([&](FileSystem& host) { return host.IdentifyPath(directory); });
  } catch (const RunError&) {
    return std::nullopt;
  }
}

// What locking `directory` comes to; a failure makes it one that cannot be locked.
DirectoryLock TryLock(GuardedFileSystem& fs, const std::string& directory) {
  try {
    return fs.Untrapped([&](FileSystem& host) { return host.LockDirectory(directory); });
  } catch (const RunError&) {
    return {};
  }
}

// Each directory that can be told once, however it was named, in the order of their identities.
std::vector<Candidate> DistinctDirectories(GuardedFileSystem& fs,
                                           const std::vector<std::string>& directories) {
  std::vector<Candidate> distinct;
  for (const std::string& directory : directories) {
    std::optional<FileIdentity> identity = IdentityOf(fs, directory);
    if (!identity) continue;
    bool seen = std::any_of(distinct.begin(), distinct.end(),
                            [&](const Candidate& c) { return c.identity == *identity; });
    if (!seen) distinct.push_back({*identity, directory});
  }
  std::sort(distinct.begin(), distinct.end(), LockedFirst);
  return distinct;
}

}  // namespace

bool DirectoryLocks::Take(const std::vector<std::string>& directories) {
  for (const Candidate& candidate : DistinctDirectories(fs_, directories)) {
    DirectoryLock lock = TryLock(fs_, candidate.directory);
    if (lock.outcome == LockOutcome::kHeldElsewhere) {
      GiveUp();
      return false;
    }
    if (lock.outcome != LockOutcome::kLocked) continue;
    handles_.push_back(lock.handle);
    locked_.push_back(candidate.directory);
  }
  return true;
}

void DirectoryLocks::GiveUp() {
  for (int handle : handles_) fs_.CloseQuietly(handle);
  handles_.clear();
  locked_.clear();
}

}  // namespace zelta
