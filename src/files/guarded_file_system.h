// The run's whole failure policy, in one place: a FileSystem around the host's that every call of
// the run goes through. Before and after each call it acts on a pending termination; a call that
// a signal interrupted is made again; a failure goes to the armed error trap, which may have the
// call made again (a disk media error) or let the failure go on to end the run. A failing sync, or
// a failing close of a file the run wrote, is never made again and never counted as done: after
// one failed sync the host may report the next as clean, with the data lost. Above it, the
// channels, name resolution and file deletion call it as if nothing could fail. Since every call
// that makes, removes or renames a file passes here, it also keeps the run's name resolution, and
// brings its index of names up to date with every name such a call changed. And since every file
// the run makes is opened here, it gives each to the owner of its directory when the run is root's
// and the directory another user's.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/run_end.h"
#include "base/run_error.h"
#include "files/name_resolver.h"
#include "host/file_system.h"

namespace zelta {

class Resumer {
 public:
  virtual ~Resumer() = default;
  // True when the failed call is to be attempted again.
  virtual bool Resume(const RunError& error) = 0;
};

class GuardedFileSystem : public FileSystem {
 public:
  explicit GuardedFileSystem(FileSystem& host) : host_(host) {}
  GuardedFileSystem(const GuardedFileSystem&) = delete;
  GuardedFileSystem& operator=(const GuardedFileSystem&) = delete;

  // Resolves names through this file system, for the whole run.
  NameResolver& names() { return names_; }

  void Arm(Resumer& resumer) { resumer_ = &resumer; }
  void Disarm() { resumer_ = nullptr; }

  // From now on every file opened for reading must be a regular file, as OpenFor's
  // kReadingRegularFile says: a check of files that a FIFO or a device could hold for ever.
  void ReadRegularFilesOnly() { regular_files_only_ = true; }

  // Clean-up on the way out of a failure: the host's call is made once, and what fails there does
  // not reach the trap, which has already been given the failure the operator has to see.
  void CloseQuietly(int handle);
  void RemoveQuietly(const std::string& path);
  // The same for a clean-up of several calls, `cleanup`(host): it stops at the first failure.
  template <typename Cleanup>
  void Quietly(Cleanup cleanup) {
    try {
      cleanup(host_);
    } catch (const RunError&) {
    }
  }

  // Opens `path` for reading (`how`), hands the handle to `read`(handle) and closes it again; when
  // `read` fails the close is quiet, so the failure that goes on is `read`'s own.
  template <typename Read>
  auto WithReader(const std::string& path, Read read, OpenFor how = OpenFor::kReading) {
    int handle = Open(path, how);
    if constexpr (std::is_void_v<std::invoke_result_t<Read&, int>>) {
      ClosingQuietlyOnFailure(handle, read);
      Close(handle);
    } else {
      auto result = ClosingQuietlyOnFailure(handle, read);
      Close(handle);
      return result;
    }
  }

  // Whether the trap may have a failed call made again.
  enum class Retry { kByTheTrap, kNever };

  // Makes `call`() under the policy until it succeeds or its failure is let through: a call a
  // signal interrupted is made again, and one that failed when the trap has it made again. For
  // the one host call that is not a file call, starting a command, too.
  template <typename Call>
  auto Attempt(Call call, Retry retry = Retry::kByTheTrap) {
    for (;;) {
      ActOnTermination();
      try {
        return call();
      } catch (const RunError& error) {
        ActOnTermination();
        if (error.code() == kInterrupted) continue;
        bool again = retry == Retry::kByTheTrap && resumer_ != nullptr && resumer_->Resume(error);
        if (!again) throw;
      }
    }
  }

  // Makes `call`(host) under the policy but never brings its failure to the trap: for a call the
  // run can go without, whose failure the caller answers itself.
  template <typename Call>
  auto Untrapped(Call call) {
    return Attempt([&] { return call(host_); }, Retry::kNever);
  }

  // A file the open may make is given to the directory's owner before anything is written to it.
  int Open(const std::string& path, OpenFor how) override;
  size_t Read(int handle, int64_t offset, char* buffer, size_t size) override;
  // The host may take a write in parts; the rest is handed on until the whole text is in, or until
  // the host takes nothing more (a short write), so a part that went through is never repeated.
  size_t Write(int handle, const char* data, size_t size) override;
  void WriteAt(int handle, int64_t offset, const char* data, size_t size) override;
  int64_t Length(int handle) override;
  void Truncate(int handle, int64_t length) override;
  // Never made twice. A failed close of a file opened only for reading counts as done once the
  // trap has answered it; that of a written file ends the run.
  void Close(int handle) override;
  void Sync(int handle) override;
  void SyncDirectory(const std::string& directory) override;
  DirectoryLock LockDirectory(const std::string& directory) override;
  FileIdentity Identify(int handle) override;
  std::optional<FileIdentity> IdentifyPath(const std::string& path) override;
  // The file is the directory's owner's before it can take a name, as Open's.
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

 private:
  // A call that a termination interrupted ends the run by the signal, not as a failure.
  static void ActOnTermination();

  template <typename Read>
  auto ClosingQuietlyOnFailure(int handle, Read& read) {
    try {
      return read(handle);
    } catch (...) {
      CloseQuietly(handle);
      throw;
    }
  }

  // Makes `call`() for a call that makes, removes or renames `paths`: where it fails, what stands
  // under them is not known, and the names are looked for again.
  template <typename Call>
  auto ForgettingOnFailure(std::initializer_list<std::string> paths, Call call) {
    try {
      return call();
    } catch (...) {
      for (const std::string& path : paths) names_.Forget(path);
      throw;
    }
  }

  // A run as root in a directory of another user leaves what it makes there to that user, so that
  // the user's own later runs can replace it; the file is given away while it is new and open, so
  // it never stands under a name as root's. A failure closes the handle, and `made` (a file the
  // open made, or empty) goes with it.
  void KeepDirectoryOwner(int handle, const std::string& directory, const std::string& made);
  // A refusal is 51 (kOtherFailure), with the host's reason.
  void GiveAway(int handle, const FileOwner& owner);

  bool Written(int handle) const;
  void NoteWritten(int handle);
  void ForgetWritten(int handle);

  FileSystem& host_;
  Resumer* resumer_ = nullptr;
  bool regular_files_only_ = false;
  std::optional<uint32_t> acting_user_;  // asked of the host once
  // The open handles the run has written on: few at any time.
  std::vector<int> written_;
  int last_written_ = -1;
  NameResolver names_{*this};
};

// What stands under one of the run's names, resolved as the run resolves names; a failure names
// the file.
EntryKind KindOfNamed(GuardedFileSystem& fs, const std::string& name);

}  // namespace zelta
