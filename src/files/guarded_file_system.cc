#include "files/guarded_file_system.h"

#include <algorithm>

#include "host/signals.h"

namespace zelta {

void GuardedFileSystem::ActOnTermination() {
  if (TerminationPending()) EndBySignal(PendingSignal());
}

int GuardedFileSystem::Open(const std::string& path, OpenFor how) {
  if (regular_files_only_ && how == OpenFor::kReading) how = OpenFor::kReadingRegularFile;
  // Reading and appending never make a file; every other way of opening may.
  bool reading = how == OpenFor::kReading || how == OpenFor::kReadingRegularFile;
  if (how == OpenFor::kAppending) {
    names_.NoteWritten(path);
  } else if (!reading) {
    names_.Forget(path);
  }
  return Attempt([&] { return host_.Open(path, how); });
}

bool GuardedFileSystem::Written(int handle) const {
  return std::find(written_.begin(), written_.end(), handle) != written_.end();
}

void GuardedFileSystem::NoteWritten(int handle) {
  // Every line written comes here: the handle written last is known without a search.
  if (handle == last_written_) return;
  if (!Written(handle)) written_.push_back(handle);
  last_written_ = handle;
}

void GuardedFileSystem::ForgetWritten(int handle) {
  std::erase(written_, handle);
  if (handle == last_written_) last_written_ = -1;
}

size_t GuardedFileSystem::Read(int handle, int64_t offset, char* buffer, size_t size) {
  return Attempt([&] { return host_.Read(handle, offset, buffer, size); });
}

size_t GuardedFileSystem::Write(int handle, const char* data, size_t size) {
  NoteWritten(handle);
  size_t taken = Attempt([&] { return host_.Write(handle, data, size); });
  // A write that a termination cut short ends the run by the signal, not as a full disk.
  if (taken < size) ActOnTermination();
  return taken;
}

void GuardedFileSystem::WriteAt(int handle, int64_t offset, const char* data, size_t size) {
  NoteWritten(handle);
  Attempt([&] { host_.WriteAt(handle, offset, data, size); });
}

int64_t GuardedFileSystem::Length(int handle) {
  return Attempt([&] { return host_.Length(handle); });
}

void GuardedFileSystem::Truncate(int handle, int64_t length) {
  NoteWritten(handle);
  Attempt([&] { host_.Truncate(handle, length); });
}

void GuardedFileSystem::Close(int handle) {
  bool written = Written(handle);
  ForgetWritten(handle);
  // The handle is given back before a pending termination is acted on, never after.
  try {
    host_.Close(handle);
  } catch (const RunError& error) {
    ActOnTermination();
    if (written || resumer_ == nullptr || !resumer_->Resume(error)) throw;
  }
  ActOnTermination();
}

void GuardedFileSystem::Sync(int handle) {
  Attempt([&] { host_.Sync(handle); }, Retry::kNever);
}

void GuardedFileSystem::SyncDirectory(const std::string& directory) {
  Attempt([&] { host_.SyncDirectory(directory); }, Retry::kNever);
}

DirectoryLock GuardedFileSystem::LockDirectory(const std::string& directory) {
  return Attempt([&] { return host_.LockDirectory(directory); });
}

void GuardedFileSystem::CloseQuietly(int handle) {
  ForgetWritten(handle);
  try {
    host_.Close(handle);
  } catch (const RunError&) {
  }
}

void GuardedFileSystem::RemoveQuietly(const std::string& path) {
  names_.Forget(path);
  try {
    host_.Remove(path);
  } catch (const RunError&) {
  }
}

FileIdentity GuardedFileSystem::Identify(int handle) {
  return Attempt([&] { return host_.Identify(handle); });
}

std::optional<FileIdentity> GuardedFileSystem::IdentifyPath(const std::string& path) {
  return Attempt([&] { return host_.IdentifyPath(path); });
}

std::optional<int> GuardedFileSystem::OpenUnnamed(const std::string& directory) {
  return Attempt([&] { return host_.OpenUnnamed(directory); });
}

void GuardedFileSystem::LinkUnnamed(int handle, const std::string& path) {
  names_.Forget(path);
  Attempt([&] { host_.LinkUnnamed(handle, path); });
}

EntryKind GuardedFileSystem::Kind(const std::string& path) {
  return Attempt([&] { return host_.Kind(path); });
}

std::vector<DirectoryEntry> GuardedFileSystem::List(const std::string& directory,
                                                    const NameFilter& wanted) {
  return Attempt([&] { return host_.List(directory, wanted); });
}

void GuardedFileSystem::Remove(const std::string& path) {
  names_.Forget(path);
  Attempt([&] { host_.Remove(path); });
}

void GuardedFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  names_.Forget(from);
  names_.Forget(to);
  Attempt([&] { host_.RenameNoReplace(from, to); });
}

void GuardedFileSystem::RenameReplacing(const std::string& from, const std::string& to) {
  names_.Forget(from);
  names_.Forget(to);
  Attempt([&] { host_.RenameReplacing(from, to); });
}

}  // namespace zelta
