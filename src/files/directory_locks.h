// The exclusive locks a run holds over the directories it writes in, so that two runs (cron's and
// the operator's) never work on one nodelist at once. The locks are on the directories
// themselves, so no lock file is made or left behind; where a file system offers no such lock the
// run goes on without it.
#pragma once

#include <string>
#include <vector>

#include "files/guarded_file_system.h"

namespace zelta {

class DirectoryLocks {
 public:
  explicit DirectoryLocks(GuardedFileSystem& fs) : fs_(fs) {}
  ~DirectoryLocks() { GiveUp(); }
  DirectoryLocks(const DirectoryLocks&) = delete;
  DirectoryLocks& operator=(const DirectoryLocks&) = delete;

  // Locks each existing directory of `directories` once, without waiting, in one fixed order so
  // that two runs reaching for the same pair cannot both fail. False when another holder has one
  // of them; the locks taken so far are then given up again.
  bool Take(const std::vector<std::string>& directories);
  // The directories this run now holds locked, each once: no other run can be working in them.
  const std::vector<std::string>& locked() const { return locked_; }
  // The run is over: its last channel is closed.
  void GiveUp();

 private:
  GuardedFileSystem& fs_;
  std::vector<int> handles_;
  std::vector<std::string> locked_;
};

}  // namespace zelta
