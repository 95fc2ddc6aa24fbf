// The exclusive locks a run holds over the directories it writes in, so that two runs (cron's and
// the operator's) never work on one nodelist at once. The locks are on the directories
// themselves, so no lock file is made or left behind. Only another run holding one stops a run
// here: a directory that cannot be locked for any other reason (it cannot be resolved, searched
// or opened, or its file system offers no such lock) is left unlocked, and whatever is wrong with
// it is met, and reported, by the step that uses it.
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

  // Locks each directory of `directories` that can be locked once, without waiting, in one fixed
  // order so that two runs reaching for the same pair cannot both fail. False when another holder
  // has one of them; the locks taken so far are then given up again. No failure gets through.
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
