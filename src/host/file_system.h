// The one seam between the run and the host's files. Every call the run makes on a file or a
// directory goes through a FileSystem, so a test can record the calls or put a fault on any of
// them. Failures are raised as RunError with the code of the host-error table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelta {

enum class OpenFor {
  kReading,  // an existing file
  // An existing regular file: anything else (a FIFO, a device, a directory) is refused with 75
  // (kAccessDenied) at once, and never waited on.
  kReadingRegularFile,
  kReplacing,          // created, or an existing file cut to length 0
  kAppending,          // an existing file, every write at its end
  kUpdating,           // an existing file, written in place by WriteAt
  kCreatingExclusive,  // a new file that must not exist yet (the run's own), read back too
};

enum class EntryKind { kMissing, kRegularFile, kDirectory, kOther };

// Who owns a file, by the host's numbers for its user and group.
struct FileOwner {
  uint32_t user = 0;
  uint32_t group = 0;
  bool operator==(const FileOwner&) const = default;
};

// The user whose calls may give files away to another.
inline constexpr uint32_t kSuperUser = 0;

// Which file an open handle is on, whatever name it was opened by.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What taking a directory's lock came to.
enum class LockOutcome {
  kLocked,         // held until its handle is closed
  kHeldElsewhere,  // another holder has it
  kNotLockable,    // the file system offers no lock on it
};

struct DirectoryLock {
  LockOutcome outcome = LockOutcome::kNotLockable;
  int handle = -1;  // when locked: closing it gives the lock up
};

using NameFilter = std::function<bool(std::string_view name)>;

struct DirectoryEntry {
  std::string name;
  EntryKind kind = EntryKind::kOther;
  bool owner_writable = true;
  // When the file was last written, in nanoseconds since the epoch; 0 when it is not known.
  int64_t modified = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens `path` and gives a handle for the other calls.
  virtual int Open(const std::string& path, OpenFor how) = 0;
  // Reads up to `size` bytes at `offset`; fewer only at the end of the file.
  virtual size_t Read(int handle, int64_t offset, char* buffer, size_t size) = 0;
  // Hands `size` bytes to the file; gives how many it took (fewer means the disk is full).
  virtual size_t Write(int handle, const char* data, size_t size) = 0;
  // Puts `size` bytes at `offset` of a file opened for updating, all of them or none; made again,
  // it writes the same bytes to the same place.
  virtual void WriteAt(int handle, int64_t offset, const char* data, size_t size) = 0;
  virtual int64_t Length(int handle) = 0;
  virtual void Truncate(int handle, int64_t length) = 0;
  virtual void Close(int handle) = 0;
  // Brings what was written on `handle` to the disk; a failure means some of it may be lost.
  virtual void Sync(int handle) = 0;
  // Brings the names made, changed or removed in `directory` to the disk.
  virtual void SyncDirectory(const std::string& directory) = 0;
  // An exclusive lock on `directory`, taken without waiting; a command the process starts does not
  // inherit it.
  virtual DirectoryLock LockDirectory(const std::string& directory) = 0;
  virtual FileIdentity Identify(int handle) = 0;
  // Which file `path` names, without opening it; empty when nothing has that name.
  virtual std::optional<FileIdentity> IdentifyPath(const std::string& path) = 0;
  // A new file without a name in `directory`, for writing and reading back; it takes a name only
  // by LinkUnnamed, so a run that ends before then leaves nothing behind. Empty when the file
  // system has no such files.
  virtual std::optional<int> OpenUnnamed(const std::string& directory) = 0;
  // Gives the unnamed file on `handle` the name `path`; a present `path` raises 75 (kAccessDenied).
  virtual void LinkUnnamed(int handle, const std::string& path) = 0;
  // The user the calls are made as; never fails.
  virtual uint32_t ActingUser() = 0;
  virtual FileOwner OwnerOf(const std::string& path) = 0;
  // Gives the file open on `handle` to `owner`, user and group.
  virtual void GiveTo(int handle, const FileOwner& owner) = 0;

  virtual EntryKind Kind(const std::string& path) = 0;
  // Whether the file `path` may be started as a program by the user the calls are made as; a
  // look that fails says no.
  virtual bool CanRun(const std::string& path) { return Kind(path) == EntryKind::kRegularFile; }
  // The entries of `directory` whose names `wanted` accepts, each looked at for its kind: a
  // directory of many files costs one look for each name the caller asks about, not for each file.
  virtual std::vector<DirectoryEntry> List(const std::string& directory,
                                           const NameFilter& wanted) = 0;
  virtual void Remove(const std::string& path) = 0;
  // Never replaces an existing file: a present target raises 75 (kAccessDenied).
  virtual void RenameNoReplace(const std::string& from, const std::string& to) = 0;
  // Gives `from` the name `to` in one step: a file that had the name is replaced, never cut short.
  virtual void RenameReplacing(const std::string& from, const std::string& to) = 0;
};

// The host's file system, through POSIX calls.
class RealFileSystem : public FileSystem {
 public:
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
  uint32_t ActingUser() override;
  FileOwner OwnerOf(const std::string& path) override;
  void GiveTo(int handle, const FileOwner& owner) override;
  EntryKind Kind(const std::string& path) override;
  bool CanRun(const std::string& path) override;
  std::vector<DirectoryEntry> List(const std::string& directory, const NameFilter& wanted) override;
  void Remove(const std::string& path) override;
  void RenameNoReplace(const std::string& from, const std::string& to) override;
  void RenameReplacing(const std::string& from, const std::string& to) override;
};

}  // namespace zelta
