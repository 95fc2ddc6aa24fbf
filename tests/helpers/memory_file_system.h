// A file system held in memory: one flat directory, the current one. Fuzz targets run whole runs on
// it without touching the disk. A path with a directory part names a missing directory.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/file_system.h"

namespace zelta::testing {

class MemoryFileSystem : public FileSystem {
 public:
  std::map<std::string, std::string> files;

  int Open(const std::string& path, OpenFor how) override;
  size_t Read(int handle, int64_t offset, char* buffer, size_t size) override;
  size_t Write(int handle, const char* data, size_t size) override;
  void WriteAt(int handle, int64_t offset, const char* data, size_t size) override;
  int64_t Length(int handle) override;
  void Truncate(int handle, int64_t length) override;
  void Close(int handle) override;
  void Sync(int handle) override;
  void SyncDirectory(const std::string& directory) override;
  DirectoryLock LockDirectory(const std::string& directory) override;
  FileIdentity Identify(int handle) override;
  std::optional<FileIdentity> IdentifyPath(const std::string& path) override;
  std::optional<int> OpenUnnamed(const std::string& directory) override;
  void LinkUnnamed(int handle, const std::string& path) override;
  EntryKind Kind(const std::string& path) override;
  std::vector<DirectoryEntry> List(const std::string& directory, const NameFilter& wanted) override;
  void Remove(const std::string& path) override;
  void RenameNoReplace(const std::string& from, const std::string& to) override;
  void RenameReplacing(const std::string& from, const std::string& to) override;

  size_t open_handles() const { return handles_.size() + unnamed_.size(); }

 private:
  // The file name a path stands for in the one directory; raises for a directory part.
  std::string NameOf(const std::string& path) const;
  std::string& FileOf(int handle);

  std::map<int, std::string> handles_;
  std::map<int, std::string> unnamed_;  // contents of files that have no name yet, by handle
  int next_handle_ = 3;
};

}  // namespace zelta::testing
