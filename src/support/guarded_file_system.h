// The run's whole failure policy, in one place: a FileSystem around the host's that every call of
// the run goes through. Before and after each call it acts on a pending termination; a call that
// a signal interrupted is made again; a failure goes to the armed error trap, which may have the
// call made again (a disk media error) or let the failure go on to end the run. Above it, the
// channels, name resolution and file deletion call it as if nothing could fail. Since every call
// that makes, removes or renames a file passes here, it also keeps the run's name resolution, and
// has it search again for every name such a call changed.
#pragma once

#include "support/file_names.h"
#include "support/file_system.h"
#include "support/run_end.h"
#include "support/run_error.h"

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

  // Clean-up on the way out of a failure: the host's call is made once, and what fails there does
  // not reach the trap, which has already been given the failure the operator has to see.
  void CloseQuietly(int handle);
  void RemoveQuietly(const std::string& path);

  // Makes `call`() under the policy until it succeeds or the trap lets its failure through; for
  // the one host call that is not a file call, starting a command.
  template <typename Call>
  auto Attempt(Call call) {
    for (;;) {
      ActOnTermination();
      try {
        return call();
      } catch (const RunError& error) {
        ActOnTermination();
        if (error.code() == kInterrupted) continue;
        if (resumer_ == nullptr || !resumer_->Resume(error)) throw;
      }
    }
  }

  int Open(const std::string& path, OpenFor how) override;
  size_t Read(int handle, int64_t offset, char* buffer, size_t size) override;
  // The host may take a write in parts; the rest is handed on until the whole text is in, or until
  // the host takes nothing more (a short write), so a part that went through is never repeated.
  size_t Write(int handle, const char* data, size_t size) override;
  int64_t Length(int handle) override;
  void Truncate(int handle, int64_t length) override;
  // Never made twice: once the trap has answered a failed close, the close counts as done.
  void Close(int handle) override;
  FileIdentity Identify(int handle) override;
  std::optional<FileIdentity> IdentifyPath(const std::string& path) override;
  std::optional<int> OpenUnnamed(const std::string& directory) override;
  void LinkUnnamed(int handle, const std::string& path) override;
  EntryKind Kind(const std::string& path) override;
  std::vector<DirectoryEntry> List(const std::string& directory) override;
  void Remove(const std::string& path) override;
  void RenameNoReplace(const std::string& from, const std::string& to) override;
  void RenameReplacing(const std::string& from, const std::string& to) override;

 private:
  // A call that a termination interrupted ends the run by the signal, not as a failure.
  static void ActOnTermination();

  FileSystem& host_;
  Resumer* resumer_ = nullptr;
  NameResolver names_{*this};
};

}  // namespace zelta
