/*
 * Keeps file bytes in a map by name and lets handles reach them in one of two ways. A handle on a
 * named file holds just the name and looks the bytes up at each call; a handle on a nameless file
 * shares ownership of the bytes themselves. Removing or replacing a file moves its handles from
 * the first kind to the second, linking moves one back, and a rename rewrites the names they hold.
 * A handle must therefore be in exactly one of the two maps while it is open.
 */
#include "helpers/memory_file_system.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "base/run_error.h"

namespace zelta::testing {

// "./A" and "A" both give "A"; an empty path, "./" and "sub/A" raise.
std::string MemoryFileSystem::NameOf(const std::string& path) const {
  std::string name = path.starts_with("./") ? path.substr(2) : path;
  if (name.empty() || name.find('/') != std::string::npos) throw RunError(kPathNotFound);
  return name;
}

std::string& MemoryFileSystem::FileOf(int handle) {
  auto unnamed = unnamed_.find(handle);
  if (unnamed != unnamed_.end()) return *unnamed->second;
  auto found = handles_.find(handle);
  if (found == handles_.end()) throw RunError(kOtherFailure);
  return files.at(found->second);
}

int MemoryFileSystem::Open(const std::string& path, OpenFor how) {
  std::string name = NameOf(path);
  bool exists = files.count(name) > 0;
  switch (how) {
    case OpenFor::kReading:
    case OpenFor::kReadingRegularFile:  // every file here is a regular one
    case OpenFor::kAppending:
    case OpenFor::kUpdating:
      if (!exists) throw RunError(kFileNotFound);
      break;
    case OpenFor::kReplacing:
      // Creates the file or empties it in place, so handles already open on that name see it empty
      // too.
      files[name].clear();
      break;
    case OpenFor::kCreatingExclusive:
      if (exists) throw RunError(kAccessDenied);
      // The lookup alone creates the empty file.
      files[name];
      break;
  }
  handles_[next_handle_] = name;
  return next_handle_++;
}

size_t MemoryFileSystem::Read(int handle, int64_t offset, char* buffer, size_t size) {
  const std::string& file = FileOf(handle);
  // Must come before the subtraction below, which would wrap round past the end. With 10 bytes,
  // offset 8 and size 64, the count is 2.
  if (offset >= static_cast<int64_t>(file.size())) return 0;
  size_t count = std::min(size, file.size() - static_cast<size_t>(offset));
  std::copy_n(file.data() + offset, count, buffer);
  return count;
}

// Handles carry no position: the data goes to the end of the file, however the handle was opened.
size_t MemoryFileSystem::Write(int handle, const char* data, size_t size) {
  FileOf(handle).append(data, size);
  return size;
}

void MemoryFileSystem::WriteAt(int handle, int64_t offset, const char* data, size_t size) {
  std::string& file = FileOf(handle);
  size_t at = static_cast<size_t>(offset);
  // Grown first, since replace raises when it starts past the end. Writing 3 bytes at 6 into a
  // 4-byte file makes it 9 long, with bytes 4 and 5 zero.
  if (file.size() < at + size) file.resize(at + size);
  file.replace(at, size, data, size);
}

int64_t MemoryFileSystem::Length(int handle) { return static_cast<int64_t>(FileOf(handle).size()); }

void MemoryFileSystem::Truncate(int handle, int64_t length) {
  FileOf(handle).resize(static_cast<size_t>(length));
}

// Closing the last handle on a nameless file frees its bytes; an unknown handle is ignored.
void MemoryFileSystem::Close(int handle) {
  handles_.erase(handle);
  unnamed_.erase(handle);
}

// Memory is as durable as it gets.
void MemoryFileSystem::Sync(int) {}
void MemoryFileSystem::SyncDirectory(const std::string&) {}

// One process has its memory to itself.
DirectoryLock MemoryFileSystem::LockDirectory(const std::string&) { return {}; }

std::optional<int> MemoryFileSystem::OpenUnnamed(const std::string& directory) {
  if (Kind(directory) != EntryKind::kDirectory) throw RunError(kPathNotFound);
  unnamed_[next_handle_] = std::make_shared<std::string>();
  return next_handle_++;
}

void MemoryFileSystem::LinkUnnamed(int handle, const std::string& path) {
  std::string name = NameOf(path);
  auto unnamed = unnamed_.find(handle);
  if (unnamed == unnamed_.end()) throw RunError(kOtherFailure);
  if (files.count(name)) throw RunError(kAccessDenied);
  // Copied before the erase, which may free the bytes.
  files[name] = *unnamed->second;
  unnamed_.erase(unnamed);
  handles_[handle] = name;
}

void MemoryFileSystem::GiveTo(int handle, const FileOwner& new_owner) {
  // Called only to raise on a handle that isn't open.
  FileOf(handle);
  given.push_back(new_owner);
}

// One directory, so a named file is told apart by its name, one without by where it is held.
FileIdentity MemoryFileSystem::Identify(int handle) {
  FileOf(handle);
  auto unnamed = unnamed_.find(handle);
  if (unnamed != unnamed_.end()) {
    // The leading 1 keeps an address from matching a name's hash, which goes with 0.
    return {1, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(unnamed->second.get()))};
  }
  return {0, std::hash<std::string>{}(handles_.at(handle))};
}

std::optional<FileIdentity> MemoryFileSystem::IdentifyPath(const std::string& path) {
  if (Kind(path) != EntryKind::kRegularFile) return std::nullopt;
  // The same pair Identify gives for a handle on this name, so the two can be compared.
  return FileIdentity{0, std::hash<std::string>{}(NameOf(path))};
}

// Answers missing for a path with a directory part, where NameOf would raise.
EntryKind MemoryFileSystem::Kind(const std::string& path) {
  if (path == "." || path == "./") return EntryKind::kDirectory;
  std::string name = path.starts_with("./") ? path.substr(2) : path;
  if (name.find('/') != std::string::npos) return EntryKind::kMissing;
  return files.count(name) ? EntryKind::kRegularFile : EntryKind::kMissing;
}

std::vector<DirectoryEntry> MemoryFileSystem::List(const std::string& directory,
                                                   const NameFilter& wanted) {
  if (directory != "." && directory != "./") throw RunError(kPathNotFound);
  std::vector<DirectoryEntry> entries;
  for (const auto& [name, bytes] : files) {
    if (wanted(name)) entries.push_back({name, EntryKind::kRegularFile, true, 0});
  }
  return entries;
}

// All handles on the name get the same shared string, so what one writes another still reads. With
// no handle open, the bytes go when this returns.
void MemoryFileSystem::Unname(const std::string& name) {
  auto held = std::make_shared<std::string>(std::move(files.at(name)));
  files.erase(name);
  for (auto handle = handles_.begin(); handle != handles_.end();) {
    if (handle->second != name) {
      ++handle;
      continue;
    }
    unnamed_[handle->first] = held;
    handle = handles_.erase(handle);
  }
}

void MemoryFileSystem::Remove(const std::string& path) {
  std::string name = NameOf(path);
  if (!files.count(name)) throw RunError(kFileNotFound);
  Unname(name);
}

// The source must exist and differ from the target: with equal names the erase would drop the
// file.
void MemoryFileSystem::Rename(const std::string& source, const std::string& target) {
  files[target] = std::move(files[source]);
  files.erase(source);
  for (auto& [handle, name] : handles_) {
    if (name == source) name = target;
  }
}

void MemoryFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  std::string source = NameOf(from);
  std::string target = NameOf(to);
  if (!files.count(source)) throw RunError(kFileNotFound);
  if (files.count(target)) throw RunError(kAccessDenied);
  Rename(source, target);
}

void MemoryFileSystem::RenameReplacing(const std::string& from, const std::string& to) {
  std::string source = NameOf(from);
  std::string target = NameOf(to);
  if (!files.count(source)) throw RunError(kFileNotFound);
  // Without this, Unname would take the file away and Rename would put an empty one in its place.
  if (source == target) return;
  // Done before the rename, so that handles open on the old target keep its bytes instead of
  // switching to the new ones.
  if (files.count(target)) Unname(target);
  Rename(source, target);
}

}  // namespace zelta::testing
