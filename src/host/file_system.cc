#include "host/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/paths.h"
#include "base/run_error.h"
#include "host/system_error.h"

namespace zelta {

namespace {

// A missing file is 53 (kFileNotFound), but a missing directory on its way is 76 (kPathNotFound):
// the operator has to look elsewhere.
[[noreturn]] void RaiseFor(const std::string& path, int error_number) {
  if (error_number == ENOENT) {
    struct stat info;
    std::string directory = DirectoryOf(path);
    if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      throw RunError(kPathNotFound, error_number);
    }
  }
  throw SystemError(error_number);
}

int FlagsFor(OpenFor how) {
  switch (how) {
    case OpenFor::kReading:
      return O_RDONLY;
    case OpenFor::kReadingRegularFile:
      // A FIFO opened for reading waits for a writer unless the open itself does not wait.
      return O_RDONLY | O_NONBLOCK;
    case OpenFor::kReplacing:
      return O_WRONLY | O_CREAT | O_TRUNC;
    case OpenFor::kAppending:
      // A FIFO opened for writing waits for a reader unless the open itself does not wait; a
      // regular file is written as without it.
      return O_WRONLY | O_APPEND | O_NONBLOCK;
    case OpenFor::kUpdating:
      return O_WRONLY;
    case OpenFor::kCreatingExclusive:
      return O_RDWR | O_CREAT | O_EXCL;
  }
  return O_RDONLY;
}

EntryKind KindOf(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return EntryKind::kRegularFile;
  if (S_ISDIR(info.st_mode)) return EntryKind::kDirectory;
  return EntryKind::kOther;
}

[[noreturn]] void CloseAndRaise(int handle, const RunError& error) {
  close(handle);
  throw error;
}

// Looked at through the handle, so what was opened is what is judged: no other file can take the
// name in between. A regular file then reads as any other does.
void KeepOnlyRegularFile(int handle) {
  struct stat info;
  if (fstat(handle, &info) != 0) CloseAndRaise(handle, SystemError(errno));
  if (!S_ISREG(info.st_mode)) CloseAndRaise(handle, RunError(kAccessDenied));
  int flags = fcntl(handle, F_GETFL);
  if (flags < 0 || fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    CloseAndRaise(handle, SystemError(errno));
  }
}

}  // namespace

int RealFileSystem::Open(const std::string& path, OpenFor how) {
  // An open that blocks (a FIFO, a slow network file) and is interrupted by a signal raises
  // kInterrupted, like every other call here: the guarded file system decides what follows.
  int handle = open(path.c_str(), FlagsFor(how) | O_CLOEXEC, 0666);
  if (handle < 0) RaiseFor(path, errno);
  if (how == OpenFor::kReadingRegularFile) KeepOnlyRegularFile(handle);
  // A directory opens for reading on Linux; its first read then fails with EISDIR, 75
  // (kAccessDenied).
  return handle;
}

size_t RealFileSystem::Read(int handle, int64_t offset, char* buffer, size_t size) {
  // A regular file gives fewer bytes only at its end, so one call per block is enough.
  ssize_t got = pread(handle, buffer, size, static_cast<off_t>(offset));
  if (got < 0) throw SystemError(errno);
  return static_cast<size_t>(got);
}

size_t RealFileSystem::Write(int handle, const char* data, size_t size) {
  size_t total = 0;
  while (total < size) {
    ssize_t put = write(handle, data + total, size - total);
    if (put < 0) {
      // Once part of the text is in the file, the write counts as a short one: repeating it after
      // a retry would write that part twice.
      if (total > 0) break;
      throw SystemError(errno);
    }
    if (put == 0) break;
    total += static_cast<size_t>(put);
  }
  return total;
}

void RealFileSystem::WriteAt(int handle, int64_t offset, const char* data, size_t size) {
  ssize_t put = pwrite(handle, data, size, static_cast<off_t>(offset));
  if (put < 0) throw SystemError(errno);
  // Only the single bytes of an include's commit are written in place; a part of one is none.
  if (static_cast<size_t>(put) != size) throw PartWriteError();
}

int64_t RealFileSystem::Length(int handle) {
  off_t end = lseek(handle, 0, SEEK_END);
  if (end < 0) throw SystemError(errno);
  return end;
}

void RealFileSystem::Truncate(int handle, int64_t length) {
  if (ftruncate(handle, static_cast<off_t>(length)) != 0) throw SystemError(errno);
}

void RealFileSystem::Close(int handle) {
  if (close(handle) != 0 && errno != EINTR) throw SystemError(errno);
}

void RealFileSystem::Sync(int handle) {
  if (fsync(handle) != 0) throw SystemError(errno);
}

void RealFileSystem::SyncDirectory(const std::string& directory) {
  int handle = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) RaiseFor(directory + "/.", errno);
  int synced = fsync(handle);
  int sync_errno = errno;
  close(handle);
  // Some file systems cannot sync a directory at all; their names are as safe as they get.
  if (synced != 0 && sync_errno != EINVAL && sync_errno != EROFS) {
    throw SystemError(sync_errno);
  }
}

DirectoryLock RealFileSystem::LockDirectory(const std::string& directory) {
  int handle = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) {
    if (errno == EINTR) throw RunError(kInterrupted);
    return {};
  }
  if (flock(handle, LOCK_EX | LOCK_NB) == 0) return {LockOutcome::kLocked, handle};
  int lock_errno = errno;
  close(handle);
  if (lock_errno == EINTR) throw RunError(kInterrupted);
  if (lock_errno == EWOULDBLOCK) return {LockOutcome::kHeldElsewhere};
  return {};
}

FileIdentity RealFileSystem::Identify(int handle) {
  struct stat info;
  if (fstat(handle, &info) != 0) throw SystemError(errno);
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

std::optional<FileIdentity> RealFileSystem::IdentifyPath(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw SystemError(errno);
  }
  return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

std::optional<int> RealFileSystem::OpenUnnamed(const std::string& directory) {
  // The file is named later through /proc; without it the run must not build what it cannot name.
  if (access("/proc/self/fd", X_OK) != 0) return std::nullopt;
  int handle = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (handle >= 0) return handle;
  // File systems without unnamed files say so in one of these ways.
  if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return std::nullopt;
  RaiseFor(directory + "/.", errno);
}

void RealFileSystem::LinkUnnamed(int handle, const std::string& path) {
  std::string self = "/proc/self/fd/" + std::to_string(handle);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    RaiseFor(path, errno);
  }
}

uint32_t RealFileSystem::ActingUser() { return geteuid(); }

FileOwner RealFileSystem::OwnerOf(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) RaiseFor(path, errno);
  return {info.st_uid, info.st_gid};
}

void RealFileSystem::GiveTo(int handle, const FileOwner& owner) {
  if (fchown(handle, owner.user, owner.group) != 0) throw SystemError(errno);
}

EntryKind RealFileSystem::Kind(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return EntryKind::kMissing;
    throw SystemError(errno);
  }
  return KindOf(info);
}

bool RealFileSystem::CanRun(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

std::vector<DirectoryEntry> RealFileSystem::List(const std::string& directory,
                                                 const NameFilter& wanted) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.c_str()), closedir);
  if (!dir) RaiseFor(directory + "/.", errno);
  std::vector<DirectoryEntry> entries;
  while (struct dirent* item = readdir(dir.get())) {
    std::string name = item->d_name;
    if (name == "." || name == ".." || !wanted(name)) continue;
    DirectoryEntry entry{name, EntryKind::kOther, true, 0};
    struct stat info;
    if (fstatat(dirfd(dir.get()), item->d_name, &info, 0) == 0) {
      entry.kind = KindOf(info);
      entry.owner_writable = (info.st_mode & S_IWUSR) != 0;
      entry.modified = int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

void RealFileSystem::Remove(const std::string& path) {
  if (unlink(path.c_str()) != 0) RaiseFor(path, errno);
}

void RealFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  if (errno != EINVAL && errno != ENOSYS) RaiseFor(from, errno);
  // File systems without the flag: a hard link cannot replace anything either.
  if (link(from.c_str(), to.c_str()) != 0) RaiseFor(from, errno);
  if (unlink(from.c_str()) != 0) RaiseFor(from, errno);
}

void RealFileSystem::RenameReplacing(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) RaiseFor(from, errno);
}

}  // namespace zelta
