/*
 * Stands between the run and the host file system and keeps two records in step with it: the name
 * resolver's index and the list of handles written to. Host calls mostly run through Attempt; the
 * quiet calls and Close go to the host directly, and Close acts on a pending termination itself.
 * The resolver hears of a made, renamed or removed name only once the host has succeeded. A handle
 * joins the written list before its first write and leaves it at the close, where the list decides
 * whether a failed close may be passed over.
 */
#include "files/guarded_file_system.h"

#include <algorithm>

#include "base/paths.h"
#include "host/signals.h"

namespace zelta {

void GuardedFileSystem::ActOnTermination() {
  if (TerminationPending()) EndBySignal(PendingSignal());
}

int GuardedFileSystem::Open(const std::string& path, OpenFor how) {
  if (regular_files_only_ && how == OpenFor::kReading) how = OpenFor::kReadingRegularFile;
  // Replacing and creating may make the file; appending and updating change what it holds.
  if (how == OpenFor::kAppending || how == OpenFor::kUpdating) names_.NoteWritten(path);
  if (how != OpenFor::kReplacing && how != OpenFor::kCreatingExclusive) {
    return Attempt([&] { return host_.Open(path, how); });
  }
  // These two modes can add a name to the directory, so the path is handed to ForgettingOnFailure,
  // and the resolver learns of it on success.
  int handle =
      ForgettingOnFailure({path}, [&] { return Attempt([&] { return host_.Open(path, how); }); });
  // Recorded before the owner is settled: if that step throws, a replaced file stays on the disk
  // and its name must be known, while RemoveQuietly takes an exclusively created one out again.
  names_.Added(path);
  // Only an exclusive create proves that the file is the run's own. A replaced file may have been
  // there before, so the empty string keeps a failure from removing it.
  KeepDirectoryOwner(handle, DirectoryOf(path),
                     how == OpenFor::kCreatingExclusive ? path : std::string());
  return handle;
}

// Files root makes in another user's directory go to that directory's owner. On a failure the
// handle is closed here, because the caller never gets to return it, and `made`, unless empty, is
// removed.
void GuardedFileSystem::KeepDirectoryOwner(int handle, const std::string& directory,
                                           const std::string& made) {
  if (ActingUser() != kSuperUser) return;
  try {
    FileOwner owner = Attempt([&] { return host_.OwnerOf(directory); });
    if (owner.user != kSuperUser) GiveAway(handle, owner);
  } catch (...) {
    CloseQuietly(handle);
    if (!made.empty()) RemoveQuietly(made);
    throw;
  }
}

void GuardedFileSystem::GiveAway(int handle, const FileOwner& owner) {
  try {
    Attempt([&] { host_.GiveTo(handle, owner); });
  } catch (const RunError& error) {
    // Refused by a file system that keeps no owners, or lets root give nothing away (NFS with
    // root squashed): a fault of the run's set-up, never of a file's, so no step may take it for
    // a nodediff's and pass the nodediff over.
    if (error.code() != kAccessDenied) throw;
    throw RunError(kOtherFailure, error.system_error());
  }
}

bool GuardedFileSystem::Written(int handle) const {
  return std::find(written_.begin(), written_.end(), handle) != written_.end();
}

// Writes to handles 5, 7 and 5 leave 5 and 7 in the list once each; the third finds 5 by the
// search and makes it the last again.
void GuardedFileSystem::NoteWritten(int handle) {
  // Every line written comes here: the handle written last is known without a search.
  if (handle == last_written_) return;
  if (!Written(handle)) written_.push_back(handle);
  last_written_ = handle;
}

// The system gives closed numbers out again. A stale entry would make a later read-only handle
// count as written, and a stale `last_written_` would keep a reused number from being listed at
// all.
void GuardedFileSystem::ForgetWritten(int handle) {
  std::erase(written_, handle);
  if (handle == last_written_) last_written_ = -1;
}

size_t GuardedFileSystem::Read(int handle, int64_t offset, char* buffer, size_t size) {
  return Attempt([&] { return host_.Read(handle, offset, buffer, size); });
}

size_t GuardedFileSystem::Write(int handle, const char* data, size_t size) {
  // Noted before the attempt, so that a write that fails or stops halfway counts as well.
  NoteWritten(handle);
  size_t taken = Attempt([&] { return host_.Write(handle, data, size); });
  // A write that a termination cut short ends the run by the signal, not as a full disk.
  if (taken < size) ActOnTermination();
  // May be less than `size` without a failure being raised; the caller must compare the two.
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
  // Asked first, since ForgetWritten wipes out the answer.
  bool written = Written(handle);
  ForgetWritten(handle);
  // The handle is given back before a pending termination is acted on, never after.
  try {
    host_.Close(handle);
  } catch (const RunError& error) {
    ActOnTermination();
    // A failed close can mean that written data was lost, so for a written handle it is always
    // raised. For others the resumer may accept it; the close is not tried again, as Linux frees
    // the descriptor even when close reports an error.
    if (written || resumer_ == nullptr || !resumer_->Resume(error)) throw;
  }
  ActOnTermination();
}

void GuardedFileSystem::Sync(int handle) {
  // Not repeated: after a failed fsync, Linux may report success the next time although the data
  // never reached the disk.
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
  try {
    host_.Remove(path);
    names_.Removed(path);
  } catch (const RunError&) {
    // After a failure it is unclear whether the file is still there, so the resolver drops what it
    // knows instead of recording a removal.
    names_.Forget(path);
  }
}

FileIdentity GuardedFileSystem::Identify(int handle) {
  return Attempt([&] { return host_.Identify(handle); });
}

std::optional<FileIdentity> GuardedFileSystem::IdentifyPath(const std::string& path) {
  return Attempt([&] { return host_.IdentifyPath(path); });
}

std::optional<int> GuardedFileSystem::OpenUnnamed(const std::string& directory) {
  std::optional<int> handle = Attempt([&] { return host_.OpenUnnamed(directory); });
  // The file has no name yet, so there is nothing to remove on a failure, and the resolver hears
  // of it only in LinkUnnamed.
  if (handle) KeepDirectoryOwner(*handle, directory, {});
  return handle;
}

void GuardedFileSystem::LinkUnnamed(int handle, const std::string& path) {
  ForgettingOnFailure({path}, [&] { Attempt([&] { host_.LinkUnnamed(handle, path); }); });
  names_.Added(path);
}

uint32_t GuardedFileSystem::ActingUser() {
  // Asked of the host once and kept from then on.
  if (!acting_user_) acting_user_ = host_.ActingUser();
  return *acting_user_;
}

FileOwner GuardedFileSystem::OwnerOf(const std::string& path) {
  return Attempt([&] { return host_.OwnerOf(path); });
}

// Unlike GiveAway, lets a refusal through with its own code.
void GuardedFileSystem::GiveTo(int handle, const FileOwner& owner) {
  Attempt([&] { host_.GiveTo(handle, owner); });
}

EntryKind GuardedFileSystem::Kind(const std::string& path) {
  return Attempt([&] { return host_.Kind(path); });
}

bool GuardedFileSystem::CanRun(const std::string& path) {
  return Attempt([&] { return host_.CanRun(path); });
}

std::vector<DirectoryEntry> GuardedFileSystem::List(const std::string& directory,
                                                    const NameFilter& wanted) {
  // The first listing of a directory, whatever it is for, becomes its index of names.
  NameResolver::Listing listing = names_.ListingOf(directory);
  std::vector<DirectoryEntry> entries = Attempt([&] {
    return host_.List(directory, [&](std::string_view name) {
      // Seen before the filter decides, so that the index also holds the names the caller does not
      // want.
      listing.See(name);
      return wanted(name);
    });
  });
  listing.Done();
  return entries;
}

void GuardedFileSystem::Remove(const std::string& path) {
  ForgettingOnFailure({path}, [&] { Attempt([&] { host_.Remove(path); }); });
  names_.Removed(path);
}

void GuardedFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  ForgettingOnFailure({from, to}, [&] { Attempt([&] { host_.RenameNoReplace(from, to); }); });
  names_.Removed(from);
  names_.Added(to);
}

void GuardedFileSystem::RenameReplacing(const std::string& from, const std::string& to) {
  ForgettingOnFailure({from, to}, [&] { Attempt([&] { host_.RenameReplacing(from, to); }); });
  // In this order a rename of a file onto its own name, which succeeds and changes nothing, leaves
  // the name known.
  names_.Removed(from);
  names_.Added(to);
}

EntryKind KindOfNamed(GuardedFileSystem& fs, const std::string& name) {
  // Resolving stands inside too, so that its failure also carries the name as given.
  return NamingFile(name, [&] { return fs.Kind(fs.names().Resolve(name)); });
}

}  // namespace zelta
