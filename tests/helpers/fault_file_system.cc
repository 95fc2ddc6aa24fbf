/*
 * Passes file system calls on to a real one, recording them and failing chosen ones on the way.
 * Nearly every operation goes through Enter first, which logs the call and then throws, raises a
 * pending signal, asks for a short write or lets the call go on. An injected error is therefore
 * thrown before the real operation is tried, except that a failed close still closes the real
 * handle. The tables of open and written handles supply the paths and flags for the log.
 */
#include "helpers/fault_file_system.h"

#include <algorithm>

#include <signal.h>

#include "base/run_error.h"
#include "host/signals.h"
#include "host/system_error.h"

namespace zelta::testing {

// A sync repeated after an error could succeed although data was lost, and so could the close of a
// written file. A close after mere reading may be repeated.
bool MadeAgainAfterAFault(const RecordedCall& call) {
  if (call.operation == "sync" || call.operation == "sync-directory") return false;
  return call.operation != "close" || !call.on_written_file;
}

// Counts from 0 among calls of this operation made once the fault is set: nth 2 with times 1 lets
// two calls pass, fails the third and passes the fourth. With times 0 the failures go on without
// end.
void FaultFileSystem::FailOperation(const std::string& operation, size_t nth, int error_number,
                                    size_t times) {
  fault_operation_ = operation;
  fault_nth_ = nth;
  fault_errno_ = error_number;
  fault_times_ = times;
}

size_t FaultFileSystem::open_handles() const { return handles_.size(); }

// A handle not in the table gives "?", so the call can still be logged. The path is the one used
// at opening and does not follow a later rename.
std::string FaultFileSystem::PathOf(int handle) const {
  for (const auto& [h, path] : handles_) {
    if (h == handle) return path;
  }
  return "?";
}

bool FaultFileSystem::Written(int handle) const {
  return std::find(written_.begin(), written_.end(), handle) != written_.end();
}

// Returns true only when a write shall run into a full disk; other faults are thrown. The call is
// logged before a fault is considered, so failed calls take up an index too.
bool FaultFileSystem::Enter(const std::string& operation, const std::string& path,
                            bool on_written_file) {
  size_t index = calls_.size();
  calls_.push_back({operation, path, on_written_file});
  if (!fault_operation_.empty() && operation == fault_operation_) {
    size_t seen = operation_seen_++;
    if (seen >= fault_nth_ && (fault_times_ == 0 || operation_faulted_ < fault_times_)) {
      ++operation_faulted_;
      ++faults_injected_;
      throw SystemError(fault_errno_);
    }
  }
  // The signal is only marked as pending; the call itself goes on unless another fault hits it.
  if (signal_index_ && index == *signal_index_) {
    ++faults_injected_;
    SetPendingSignal(signal_number_);
  }
  // The same operation on the same path straight after a failed call counts as a repeat. If call 4
  // fails under the repeated kind, an identical call 5 fails as well, and so on until a different
  // call comes between.
  bool made_again = last_call_faulted_ && index > 0 && operation == calls_[index - 1].operation &&
                    path == calls_[index - 1].path;
  last_call_faulted_ = false;
  if (!fault_index_) return false;
  bool hit = index == *fault_index_ ||
             (fault_kind_ == FaultKind::kMediaErrorPersistent && index > *fault_index_) ||
             (fault_kind_ == FaultKind::kMediaErrorRepeated && made_again);
  if (!hit) return false;
  switch (fault_kind_) {
    case FaultKind::kNone:
      return false;
    case FaultKind::kMediaErrorOnce:
    case FaultKind::kMediaErrorPersistent:
    case FaultKind::kMediaErrorRepeated:
      ++faults_injected_;
      last_call_faulted_ = true;
      throw SystemError(EIO);
    case FaultKind::kAccessRefused:
      ++faults_injected_;
      throw SystemError(EACCES);
    case FaultKind::kDiskFull:
      // At another operation the chosen index passes without a fault and is not counted as one.
      if (operation != "write") return false;
      ++faults_injected_;
      return true;
    case FaultKind::kTermination:
    case FaultKind::kBreak:
      return false;
  }
  return false;
}

int FaultFileSystem::Open(const std::string& path, OpenFor how) {
  Enter("open", path);
  int handle = real_.Open(path, how);
  handles_.emplace_back(handle, path);
  return handle;
}

size_t FaultFileSystem::Read(int handle, int64_t offset, char* buffer, size_t size) {
  Enter("read", PathOf(handle));
  return real_.Read(handle, offset, buffer, size);
}

size_t FaultFileSystem::Write(int handle, const char* data, size_t size) {
  // Marked before Enter, so that even a write that fails makes the later close count as one of a
  // written file.
  if (!Written(handle)) written_.push_back(handle);
  if (Enter("write", PathOf(handle))) {
    // Disk full: part of the data when there is more than one byte, else nothing.
    if (size < 2) throw SystemError(ENOSPC);
    // Of 5 bytes, 2 are passed on, and the caller sees the short count.
    return real_.Write(handle, data, size / 2);
  }
  return real_.Write(handle, data, size);
}

void FaultFileSystem::WriteAt(int handle, int64_t offset, const char* data, size_t size) {
  if (!Written(handle)) written_.push_back(handle);
  Enter("write-at", PathOf(handle));
  real_.WriteAt(handle, offset, data, size);
}

int64_t FaultFileSystem::Length(int handle) {
  Enter("length", PathOf(handle));
  return real_.Length(handle);
}

void FaultFileSystem::Truncate(int handle, int64_t length) {
  if (!Written(handle)) written_.push_back(handle);
  Enter("truncate", PathOf(handle));
  real_.Truncate(handle, length);
}

void FaultFileSystem::Close(int handle) {
  // Path and flag are taken before the entries are erased; afterwards they would read "?" and
  // false.
  std::string path = PathOf(handle);
  bool written = Written(handle);
  std::erase_if(handles_, [handle](const auto& entry) { return entry.first == handle; });
  std::erase(written_, handle);
  // The handle is gone whatever the fault: a close is never made twice.
  try {
    Enter("close", path, written);
  } catch (...) {
    // The real handle is closed even when the fault is thrown, so no descriptor leaks.
    real_.Close(handle);
    throw;
  }
  real_.Close(handle);
}

std::optional<int> FaultFileSystem::OpenUnnamed(const std::string& directory) {
  Enter("open-unnamed", directory);
  // With unnamed files switched off, the call is still logged but gives no handle, as on a host
  // that lacks them.
  if (!unnamed_files_) return std::nullopt;
  std::optional<int> handle = real_.OpenUnnamed(directory);
  if (handle) handles_.emplace_back(*handle, directory + "/<unnamed>");
  return handle;
}

void FaultFileSystem::LinkUnnamed(int handle, const std::string& path) {
  Enter("link", path);
  real_.LinkUnnamed(handle, path);
}

// Does not go through Enter, so it takes no index and cannot be made to fail.
uint32_t FaultFileSystem::ActingUser() {
  // An ordinary user's number, so that a test behaves alike whoever runs it.
  constexpr uint32_t kOrdinaryUser = 1000;
  return root_among_ ? kSuperUser : kOrdinaryUser;
}

FileOwner FaultFileSystem::OwnerOf(const std::string& path) {
  Enter("owner-of", path);
  // When root_among_ is set, its owner is given for any path and the real file is not asked.
  return root_among_ ? *root_among_ : real_.OwnerOf(path);
}

void FaultFileSystem::GiveTo(int handle, const FileOwner& owner) {
  Enter("give-to",
        PathOf(handle) + " to " + std::to_string(owner.user) + ":" + std::to_string(owner.group));
  // With root_among_ set, the change of owner is only logged, since an ordinary user could not
  // carry it out. The log entry reads like "OUT to 1000:100".
  if (!root_among_) real_.GiveTo(handle, owner);
}

std::optional<FileIdentity> FaultFileSystem::IdentifyPath(const std::string& path) {
  Enter("identify-path", path);
  return real_.IdentifyPath(path);
}

void FaultFileSystem::Sync(int handle) {
  Enter("sync", PathOf(handle), Written(handle));
  real_.Sync(handle);
}

void FaultFileSystem::SyncDirectory(const std::string& directory) {
  Enter("sync-directory", directory);
  real_.SyncDirectory(directory);
}

DirectoryLock FaultFileSystem::LockDirectory(const std::string& directory) {
  Enter("lock", directory);
  DirectoryLock lock = real_.LockDirectory(directory);
  // A lock that was obtained counts as an open handle until it is closed; other outcomes add
  // nothing to the table.
  if (lock.outcome == LockOutcome::kLocked) handles_.emplace_back(lock.handle, directory);
  return lock;
}

FileIdentity FaultFileSystem::Identify(int handle) {
  Enter("identify", PathOf(handle));
  return real_.Identify(handle);
}

EntryKind FaultFileSystem::Kind(const std::string& path) {
  Enter("kind", path);
  return real_.Kind(path);
}

bool FaultFileSystem::CanRun(const std::string& path) {
  Enter("can-run", path);
  return real_.CanRun(path);
}

std::vector<DirectoryEntry> FaultFileSystem::List(const std::string& directory,
                                                  const NameFilter& wanted) {
  Enter("list", directory);
  return real_.List(directory, wanted);
}

void FaultFileSystem::Remove(const std::string& path) {
  Enter("remove", path);
  real_.Remove(path);
}

void FaultFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  // Both names go into the logged path, so a rename counts as a repeat only when both are the
  // same.
  Enter("rename", from + " -> " + to);
  real_.RenameNoReplace(from, to);
}

void FaultFileSystem::RenameReplacing(const std::string& from, const std::string& to) {
  // Logged under a name of its own, so a test can fail or count replacing renames apart from the
  // others.
  Enter("replace", from + " -> " + to);
  real_.RenameReplacing(from, to);
}

}  // namespace zelta::testing
