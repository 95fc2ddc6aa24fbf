#include "files/staged_file.h"

#include <optional>

#include "base/paths.h"
#include "files/name_resolver.h"

namespace zelta {

namespace {

constexpr int kTemporaryAttempts = 100;
constexpr std::string_view kTemporaryMark = ".zelta-";

// A hidden name in the target's directory: the rename at the commit then stays on one file system,
// and a search for the target's own name never meets it.
std::string TemporaryName(const std::string& host_name, int attempt) {
  std::string last = LastComponent(host_name);
  std::string directory = host_name.substr(0, host_name.size() - last.size());
  std::string suffix = std::string(kTemporaryMark) + std::to_string(attempt);
  return directory + "." + last.substr(0, kMaxFileName - 1 - suffix.size()) + suffix;
}

// A name TemporaryName gives: a dot, part of a name, the mark and the attempt's number.
bool IsTemporaryName(std::string_view name) {
  size_t mark = name.rfind(kTemporaryMark);
  if (!name.starts_with('.') || mark == std::string_view::npos || mark == 0) return false;
  std::string_view number = name.substr(mark + kTemporaryMark.size());
  return !number.empty() && number.size() <= 2 &&
         number.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string FreeHiddenName(GuardedFileSystem& fs, const std::string& host_name) {
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string candidate = TemporaryName(host_name, attempt);
    // A run that was killed may have left its temporary file behind; the next name is taken then.
    if (fs.Kind(candidate) == EntryKind::kMissing) return candidate;
  }
  throw RunError(kAccessDenied);
}

void RemoveLeftStagedFiles(GuardedFileSystem& fs, const std::string& directory) {
  for (const DirectoryEntry& entry : fs.List(directory, IsTemporaryName)) {
    if (entry.kind == EntryKind::kRegularFile) {
      fs.RemoveQuietly(PathIn(directory, entry.name));
    }
  }
}

int CreateOwnFile(GuardedFileSystem& fs, const std::string& host_name, std::string& hidden_name) {
  std::optional<int> unnamed = fs.OpenUnnamed(DirectoryOf(host_name));
  if (unnamed) return *unnamed;
  std::string candidate = FreeHiddenName(fs, host_name);
  int handle = fs.Open(candidate, OpenFor::kCreatingExclusive);
  hidden_name = candidate;
  return handle;
}

StagedFile::StagedFile(GuardedFileSystem& fs, std::string host_name)
    : fs_(fs), host_name_(std::move(host_name)) {
  ProbeForOutput();
  Create();
}

StagedFile::~StagedFile() { Discard(); }

void StagedFile::ProbeForOutput() {
  if (fs_.Kind(host_name_) == EntryKind::kMissing) return;
  int handle = fs_.Open(host_name_, OpenFor::kAppending);
  fs_.Close(handle);
}

void StagedFile::Create() {
  handle_ = CreateOwnFile(fs_, host_name_, temporary_name_);
  open_ = true;
}

void StagedFile::LinkUnnamed() {
  std::string name = host_name_;
  if (fs_.Kind(name) != EntryKind::kMissing) name = FreeHiddenName(fs_, host_name_);
  fs_.LinkUnnamed(handle_, name);
  temporary_name_ = name;
}

void StagedFile::Retarget(std::string host_name) {
  host_name_ = std::move(host_name);
  ProbeForOutput();
}

void StagedFile::Commit() {
  try {
    // What the file holds is on the disk before any name shows it.
    fs_.Sync(handle_);
    // An unnamed file is named while it is still open; it takes its own name straight away when
    // that name is free, and loses it again when the close fails.
    if (temporary_name_.empty()) LinkUnnamed();
    open_ = false;
    fs_.Close(handle_);
    if (temporary_name_ != host_name_) fs_.RenameReplacing(temporary_name_, host_name_);
  } catch (...) {
    Discard();
    throw;
  }
  temporary_name_.clear();
}

void StagedFile::Abandon() {
  if (!open_) return;
  open_ = false;
  try {
    fs_.Close(handle_);
  } catch (...) {
    RemoveTemporary();
    throw;
  }
  RemoveTemporary();
}

void StagedFile::Discard() {
  if (open_) {
    open_ = false;
    fs_.CloseQuietly(handle_);
  }
  RemoveTemporary();
}

void StagedFile::RemoveTemporary() {
  if (temporary_name_.empty()) return;
  fs_.RemoveQuietly(temporary_name_);
  temporary_name_.clear();
}

}  // namespace zelta
