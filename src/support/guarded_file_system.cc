/*
 * Forwards each file operation to the host file system under one retry and termination policy.
 * Most calls run inside Attempt, which repeats them or lets the failure out; closing and the quiet
 * clean-up calls are made once. Calls that can change what a path names first drop that path from
 * the name resolver, so a later lookup does not use an old answer.
 */
#include "support/guarded_file_system.h"

#include "support/signals.h"

namespace zelta {

// A pending SIGINT passes through here: a break waits for the next screen print and does not end
// the run between two file calls.
void GuardedFileSystem::ActOnTermination() {
  if (TerminationPending()) EndBySignal(PendingSignal());
}

// The name is forgotten before the host is asked, so it is searched for again even if the open
// fails.
int GuardedFileSystem::Open(const std::string& path, OpenFor how) {
  // Reading and appending never make a file; every other way of opening may.
  if (how != OpenFor::kReading && how != OpenFor::kAppending) names_.Forget(path);
  return Attempt([&] { return host_.Open(path, how); });
}

size_t GuardedFileSystem::Read(int handle, int64_t offset, char* buffer, size_t size) {
  return Attempt([&] { return host_.Read(handle, offset, buffer, size); });
}

size_t GuardedFileSystem::Write(int handle, const char* data, size_t size) {
  size_t taken = Attempt([&] { return host_.Write(handle, data, size); });
  // A write that a termination cut short ends the run by the signal, not as a full disk.
  if (taken < size) ActOnTermination();
  // A short count without a termination goes back to the caller as it is; the trap hears only of
  // thrown errors.
  return taken;
}

int64_t GuardedFileSystem::Length(int handle) {
  return Attempt([&] { return host_.Length(handle); });
}

void GuardedFileSystem::Truncate(int handle, int64_t length) {
  Attempt([&] { host_.Truncate(handle, length); });
}

// There is no loop here because a descriptor may already be released when close reports an error,
// and a second close could then hit another file.
void GuardedFileSystem::Close(int handle) {
  ActOnTermination();
  try {
    host_.Close(handle);
  } catch (const RunError& error) {
    ActOnTermination();
    if (resumer_ == nullptr || !resumer_->Resume(error)) throw;
  }
}

void GuardedFileSystem::CloseQuietly(int handle) {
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

// Here the open file gains a name, so the path must be forgotten; opening it unnamed changed no
// path.
void GuardedFileSystem::LinkUnnamed(int handle, const std::string& path) {
  names_.Forget(path);
  Attempt([&] { host_.LinkUnnamed(handle, path); });
}

EntryKind GuardedFileSystem::Kind(const std::string& path) {
  return Attempt([&] { return host_.Kind(path); });
}

std::vector<DirectoryEntry> GuardedFileSystem::List(const std::string& directory) {
  return Attempt([&] { return host_.List(directory); });
}

void GuardedFileSystem::Remove(const std::string& path) {
  names_.Forget(path);
  Attempt([&] { host_.Remove(path); });
}

// Both ends change, one name vanishing and the other appearing, so both are forgotten.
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
