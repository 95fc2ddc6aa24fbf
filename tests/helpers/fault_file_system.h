// A file system for tests: it passes every call to the real one, records it, and can put a fault on
// any call by its number.
#pragma once

#include <signal.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "host/file_system.h"

namespace zelta::testing {

enum class FaultKind {
  kNone,
  kMediaErrorOnce,        // EIO on the chosen call only
  kMediaErrorPersistent,  // EIO on the chosen call and every call after it
  kMediaErrorRepeated,    // EIO on the chosen call and each time it is made again straight after
  kDiskFull,              // ENOSPC on a write (a short write when it takes part of the data)
  kAccessRefused,         // EACCES on the chosen call
  kTermination,           // a SIGTERM arrives during the chosen call
  kBreak,                 // the break key is pressed during the chosen call
};

struct RecordedCall {
  std::string operation;  // "open", "read", "write", "length", "truncate", "close", "sync", ...
  std::string path;       // the path, or the path the handle was opened on
  bool on_written_file = false;  // a close or sync of a handle that was written on
};

// Whether the run has a call that failed with a media error made again: never a sync, nor the
// close of a file it wrote, where a second try could hide lost data.
bool MadeAgainAfterAFault(const RecordedCall& call);

class FaultFileSystem : public FileSystem {
 public:
  FaultFileSystem() = default;

  // Faults call number `index` (0-based, counted over all calls) in the way `kind` says.
  void FailCall(size_t index, FaultKind kind) {
    if (kind == FaultKind::kTermination) return SignalAtCall(index, SIGTERM);
    if (kind == FaultKind::kBreak) return SignalAtCall(index, SIGINT);
    fault_index_ = index;
    fault_kind_ = kind;
  }
  // Faults every call whose operation equals `operation`, from its `nth` occurrence (0-based) on,
  // with the given errno, `times` times (0 = for ever).
  void FailOperation(const std::string& operation, size_t nth, int error_number, size_t times = 1);
  // A signal arrives during call number `index` (0-based, counted over all calls): it is pending
  // from the call on, and the call itself is made.
  void SignalAtCall(size_t index, int signal_number) {
    signal_index_ = index;
    signal_number_ = signal_number;
  }
  // From now on OpenUnnamed answers as a file system without unnamed files does; the call is still
  // recorded and can still be faulted.
  void DisableUnnamedFiles() { unnamed_files_ = false; }
  // From now on the run acts as root among files that `owner` owns, whatever user the test is:
  // OwnerOf answers `owner` for every path, and GiveTo is recorded ("give-to", the handle's path
  // and " to USER:GROUP") but not made, so that the test needs no rights for it. Until then the
  // run acts as an ordinary user, as it does for the test's own user.
  void ActAsRootAmong(FileOwner owner) { root_among_ = owner; }

  const std::vector<RecordedCall>& calls() const { return calls_; }
  size_t faults_injected() const { return faults_injected_; }
  // Handles that are open right now.
  size_t open_handles() const;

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
  // Not recorded: a question that never fails.
  uint32_t ActingUser() override;
  FileOwner OwnerOf(const std::string& path) override;
  void GiveTo(int handle, const FileOwner& owner) override;
  EntryKind Kind(const std::string& path) override;
  bool CanRun(const std::string& path) override;
  std::vector<DirectoryEntry> List(const std::string& directory, const NameFilter& wanted) override;
  void Remove(const std::string& path) override;
  void RenameNoReplace(const std::string& from, const std::string& to) override;
  void RenameReplacing(const std::string& from, const std::string& to) override;

 private:
  // Records the call and raises its fault, if it has one; a disk-full fault on a write is left to
  // Write, which gives back a short count or raises ENOSPC.
  bool Enter(const std::string& operation, const std::string& path, bool on_written_file = false);
  std::string PathOf(int handle) const;
  bool Written(int handle) const;

  RealFileSystem real_;
  std::vector<RecordedCall> calls_;
  std::vector<std::pair<int, std::string>> handles_;
  std::vector<int> written_;
  std::optional<size_t> fault_index_;
  FaultKind fault_kind_ = FaultKind::kNone;
  std::string fault_operation_;
  size_t fault_nth_ = 0;
  size_t fault_times_ = 0;
  size_t operation_seen_ = 0;
  size_t operation_faulted_ = 0;
  int fault_errno_ = 0;
  bool last_call_faulted_ = false;
  std::optional<size_t> signal_index_;
  int signal_number_ = 0;
  size_t faults_injected_ = 0;
  bool unnamed_files_ = true;
  std::optional<FileOwner> root_among_;
};

}  // namespace zelta::testing
