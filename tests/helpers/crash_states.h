// The states a power loss could leave in the current directory at any call of a run. The fault
// file system records what each call does to the disk's image of the directory; at each call the
// recorder lists every directory the disk could hold if the power went then, under two models of
// what reaches the disk before a sync:
//   ordered: each file keeps a prefix of its changes since its last sync, and the directory a
//            prefix of its changes since its last sync;
//   weak:    each page of a file holds any of its versions since the last sync and the file's
//            length any of its lengths, bytes past a page's data read as NUL (the length reaches
//            the disk before the data); the directory keeps any of its unsynced changes, in any
//            order.
// Files present when the recorder is made count as on the disk.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "helpers/fault_file_system.h"

namespace zelta::testing {

enum class CrashModel { kOrdered, kWeak };
const char* CrashModelName(CrashModel model);

// A directory as a crash leaves it: each name with its bytes. A staged file's bytes are left out
// ("<staged>"): nothing reads them, and the next run removes it.
using CrashState = std::map<std::string, std::string>;

class CrashRecorder : public FaultFileSystem {
 public:
  CrashRecorder();

  // Each distinct state the model allows, with the first call (counted from 0) after which a
  // crash can leave it; a crash before the first call leaves the directory as it was (point 0).
  const std::map<CrashState, size_t>& states(CrashModel model) const;
  // The points at which a crash was considered: before each call and after the last.
  size_t crash_points() const { return calls().size() + 1; }
  // The points at which what the disk may hold changed.
  size_t changes() const { return changes_; }

  int Open(const std::string& path, OpenFor how) override;
  size_t Write(int handle, const char* data, size_t size) override;
  void WriteAt(int handle, int64_t offset, const char* data, size_t size) override;
  void Truncate(int handle, int64_t length) override;
  void Sync(int handle) override;
  void SyncDirectory(const std::string& directory) override;
  std::optional<int> OpenUnnamed(const std::string& directory) override;
  void LinkUnnamed(int handle, const std::string& path) override;
  void Remove(const std::string& path) override;
  void RenameNoReplace(const std::string& from, const std::string& to) override;
  void RenameReplacing(const std::string& from, const std::string& to) override;

 private:
  using Names = std::map<std::string, uint64_t>;  // a name and the file it names
  struct NameChange {
    std::string from;  // empty: the name `to` is made for `file`
    std::string to;    // empty: the name `from` is removed
    uint64_t file = 0;
  };
  // A file's versions since its last sync; the first is the one on the disk.
  using Versions = std::vector<std::string>;

  void Changed(int handle);
  void NameChanged(NameChange change);
  void ListStates();
  std::vector<std::string> Images(uint64_t file, CrashModel model) const;
  std::vector<Names> Directories(CrashModel model) const;
  static void Apply(const NameChange& change, Names& names);

  Names synced_names_;
  std::vector<NameChange> unsynced_;
  std::map<uint64_t, Versions> files_;
  size_t changes_ = 0;
  std::map<CrashModel, std::map<CrashState, size_t>> states_;
};

}  // namespace zelta::testing
