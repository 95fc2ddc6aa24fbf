// A file system held in memory: one flat directory, the current one. Fuzz targets run whole runs on
// it without touching the disk. A path with a directory part names a missing directory. As on the
// disk, a handle stays on its file when the file is renamed, removed or replaced: what is open is
// still read and written, without a name.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/file_system.h"

namespace zelta::testing {

class MemoryFileSystem : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  // Who the run acts as, who owns the directory and its files, and whom the run gave files to.
  uint32_t acting_user = 1000;
  FileOwner owner{1000, 1000};
  std::vector<FileOwner> given;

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
  uint32_t ActingUser() override { return acting_user; }
  FileOwner OwnerOf(const std::string&) override { return owner; }
  void GiveTo(int handle, const FileOwner& new_owner) override;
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
  // The file `name` loses its name; the handles open on it keep it, without one.
  void Unname(const std::string& name);
  // Gives the file `source` the free name `target`; its handles go with it.
  void Rename(const std::string& source, const std::string& target);

  std::map<int, std::string> handles_;  // the name of the file each handle is on
  // Files without a name, by the handles on them: made so, or removed while open.
  std::map<int, std::shared_ptr<std::string>> unnamed_;
  int next_handle_ = 3;
};

}  // namespace zelta::testing
