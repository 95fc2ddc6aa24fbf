/*
 * Lists the directory contents that a crash could leave at each step of a run, under an ordered
 * and a weak model of the disk. The overridden calls first act on the real files through
 * FaultFileSystem, then record what changed: new contents in files_, name changes in unsynced_.
 * Syncing a file cuts its versions to the latest, and syncing the directory moves the pending
 * names into synced_names_. After a recorded change ListStates combines the possible directories
 * with the possible contents of their files, and keeps for each state the call count at which it
 * first appeared.
 */
#include "helpers/crash_states.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

// Pages reach the disk one by one.
constexpr size_t kPage = 4096;
// More states than this at one point would make the sweep run for hours: it is a fault of the
// fixture, and said so.
constexpr size_t kMostStatesAtAPoint = 2'000'000;

// Stands in for the content of staged files, so that their versions do not multiply the states.
const char kStaged[] = "<staged>";

// Files are known by inode number, so their versions follow them through renames, and a file
// without a name can be tracked too.
uint64_t FileOf(int handle) {
  struct stat info;
  if (fstat(handle, &info) != 0) throw std::runtime_error("fstat failed");
  return info.st_ino;
}

uint64_t FileOfPath(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) throw std::runtime_error("lstat " + path + " failed");
  return info.st_ino;
}

// The handle may be open for writing only: the file is read through a handle of its own.
std::string BytesOf(int handle) {
  std::string path = "/proc/self/fd/" + std::to_string(handle);
  int reader = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (reader < 0) throw std::runtime_error("cannot read " + path);
  struct stat info;
  std::string bytes;
  if (fstat(reader, &info) == 0) bytes.resize(static_cast<size_t>(info.st_size));
  ssize_t got = pread(reader, bytes.data(), bytes.size(), 0);
  close(reader);
  // A short read would record a content the file never had, so it counts as a failure.
  if (got != static_cast<ssize_t>(bytes.size())) throw std::runtime_error("cannot read " + path);
  return bytes;
}

// The run works in the current directory; its paths name files there.
std::string NameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// zelta's own hidden names: the next run removes what a killed run left under them.
bool Staged(const std::string& name) {
  // Letter case is ignored: ".a.zelta-1" is staged just as ".A.ZELTA-1" is.
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.starts_with(".") && upper.find(".ZELTA-") != std::string::npos;
}

void AddUnique(std::vector<std::string>& images, std::string image) {
  if (std::find(images.begin(), images.end(), image) == images.end()) {
    images.push_back(std::move(image));
  }
}

}  // namespace

const char* CrashModelName(CrashModel model) {
  return model == CrashModel::kOrdered ? "ordered" : "weak";
}

// Files already present count as fully on disk: their names are synced and each has a single
// version. The starting state is listed before any call is made.
CrashRecorder::CrashRecorder() {
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (!entry.is_regular_file()) continue;
    std::string name = entry.path().filename().string();
    uint64_t file = FileOfPath(name);
    synced_names_[name] = file;
    files_[file] = {ReadFile(name)};
  }
  ListStates();
}

const std::map<CrashState, size_t>& CrashRecorder::states(CrashModel model) const {
  static const std::map<CrashState, size_t> none;
  auto found = states_.find(model);
  return found == states_.end() ? none : found->second;
}

int CrashRecorder::Open(const std::string& path, OpenFor how) {
  // This has to be asked before the open, which may itself create the file.
  bool existed = FileExists(path);
  int handle = FaultFileSystem::Open(path, how);
  bool creates = how == OpenFor::kReplacing || how == OpenFor::kCreatingExclusive ||
                 how == OpenFor::kAppending;
  if (!existed && creates) {
    uint64_t file = FileOf(handle);
    files_[file] = {""};
    NameChanged({"", NameOf(path), file});
  } else if (how == OpenFor::kReplacing) {
    Changed(handle);
  }
  return handle;
}

size_t CrashRecorder::Write(int handle, const char* data, size_t size) {
  size_t written = FaultFileSystem::Write(handle, data, size);
  // The file is read back rather than `data` trusted, so a write that took only part of the bytes
  // is recorded as it really ended.
  Changed(handle);
  return written;
}

void CrashRecorder::WriteAt(int handle, int64_t offset, const char* data, size_t size) {
  FaultFileSystem::WriteAt(handle, offset, data, size);
  Changed(handle);
}

void CrashRecorder::Truncate(int handle, int64_t length) {
  FaultFileSystem::Truncate(handle, length);
  Changed(handle);
}

void CrashRecorder::Sync(int handle) {
  FaultFileSystem::Sync(handle);
  Versions& versions = files_[FileOf(handle)];
  // Older versions can no longer come back after a sync. The file's name is a separate matter: it
  // stays in unsynced_ until its directory is synced.
  versions = {versions.back()};
  ++changes_;
  ListStates();
}

void CrashRecorder::SyncDirectory(const std::string& directory) {
  FaultFileSystem::SyncDirectory(directory);
  for (const NameChange& change : unsynced_) Apply(change, synced_names_);
  unsynced_.clear();
  ++changes_;
  ListStates();
}

std::optional<int> CrashRecorder::OpenUnnamed(const std::string& directory) {
  std::optional<int> handle = FaultFileSystem::OpenUnnamed(directory);
  // No state is listed yet, because no name leads to this file. Its versions still pile up, so a
  // file linked without a sync can turn up empty after a crash.
  if (handle) files_[FileOf(*handle)] = {""};
  return handle;
}

void CrashRecorder::LinkUnnamed(int handle, const std::string& path) {
  FaultFileSystem::LinkUnnamed(handle, path);
  NameChanged({"", NameOf(path), FileOf(handle)});
}

void CrashRecorder::Remove(const std::string& path) {
  // The inode must be looked up first, as the path leads nowhere after the removal.
  uint64_t file = FileOfPath(path);
  FaultFileSystem::Remove(path);
  NameChanged({NameOf(path), "", file});
}

void CrashRecorder::RenameNoReplace(const std::string& from, const std::string& to) {
  uint64_t file = FileOfPath(from);
  FaultFileSystem::RenameNoReplace(from, to);
  NameChanged({NameOf(from), NameOf(to), file});
}

void CrashRecorder::RenameReplacing(const std::string& from, const std::string& to) {
  // Only the moved file is noted; the one it replaces loses its name when Apply overwrites the
  // entry.
  uint64_t file = FileOfPath(from);
  FaultFileSystem::RenameReplacing(from, to);
  NameChanged({NameOf(from), NameOf(to), file});
}

void CrashRecorder::Changed(int handle) {
  Versions& versions = files_[FileOf(handle)];
  std::string now = BytesOf(handle);
  // A call that leaves the bytes as they were adds no version, which would only multiply equal
  // combinations.
  if (versions.back() == now) return;
  versions.push_back(std::move(now));
  ++changes_;
  ListStates();
}

void CrashRecorder::NameChanged(NameChange change) {
  unsynced_.push_back(std::move(change));
  ++changes_;
  ListStates();
}

// A change that cannot be made in the order the disk took it (its file no longer has the name, or
// a name it would make is taken) is not made.
void CrashRecorder::Apply(const NameChange& change, Names& names) {
  if (!change.from.empty()) {
    auto found = names.find(change.from);
    // The inode is compared as well as the name. If "a" was renamed to "b" and "b" then removed,
    // the removal taken first finds no such "b" and is dropped, and the rename then leaves "b" in
    // place.
    if (found == names.end() || found->second != change.file) return;
    names.erase(found);
  }
  if (!change.to.empty()) names[change.to] = change.file;
}

// In the ordered model changes reach the disk in the order they were made, so each prefix of the
// unsynced list gives a directory: three changes give at most four. The set merges equal results.
std::vector<CrashRecorder::Names> CrashRecorder::Directories(CrashModel model) const {
  std::set<Names> directories;
  if (model == CrashModel::kOrdered) {
    Names names = synced_names_;
    directories.insert(names);
    for (const NameChange& change : unsynced_) {
      Apply(change, names);
      directories.insert(names);
    }
    return {directories.begin(), directories.end()};
  }
  // Every subset of the unsynced changes, in every order.
  size_t count = unsynced_.size();
  // Three changes give 8 subsets and 16 sequences in all (1 + 3 + 6 + 6), and five already give
  // 326, so the work grows steeply between two directory syncs.
  for (uint64_t subset = 0; subset < (uint64_t{1} << count); ++subset) {
    std::vector<size_t> chosen;
    for (size_t i = 0; i < count; ++i) {
      if (subset & (uint64_t{1} << i)) chosen.push_back(i);
    }
    // The indexes were gathered in ascending order, which next_permutation needs to reach all
    // orders. The body runs once for the empty subset too, giving the synced directory unchanged.
    do {
      Names names = synced_names_;
      for (size_t i : chosen) Apply(unsynced_[i], names);
      directories.insert(names);
    } while (std::next_permutation(chosen.begin(), chosen.end()));
  }
  return {directories.begin(), directories.end()};
}

std::vector<std::string> CrashRecorder::Images(uint64_t file, CrashModel model) const {
  const Versions& versions = files_.at(file);
  std::vector<std::string> images;
  if (model == CrashModel::kOrdered) {
    for (const std::string& version : versions) AddUnique(images, version);
    return images;
  }
  // In the weak model the length reaches the disk apart from the pages, so any version's length
  // may meet any version's data.
  std::set<size_t> lengths;
  size_t longest = 0;
  for (const std::string& version : versions) {
    lengths.insert(version.size());
    longest = std::max(longest, version.size());
  }
  // Rounded up: 5000 bytes take (5000 + 4095) / 4096 = 2 pages.
  size_t pages = (longest + kPage - 1) / kPage;
  for (size_t length : lengths) {
    // Each page from any version: counted like the digits of a number in base versions.size().
    std::vector<size_t> pick(pages, 0);
    while (true) {
      // Bytes the chosen version does not supply stay zero. With versions of 0 and 5000 non-zero
      // bytes, the length 5000 gives four images (each of two pages written or zero) and the
      // length 0 one more.
      std::string image(length, '\0');
      for (size_t page = 0; page * kPage < length; ++page) {
        const std::string& version = versions[pick[page]];
        size_t begin = page * kPage;
        // The copy stops at the image's end, the page's end or the version's end, whichever is
        // first. For page 1 of an 8192-byte image, a 5000-byte version supplies bytes 4096 to
        // 4999.
        size_t end = std::min({length, begin + kPage, std::max(begin, version.size())});
        std::copy(version.begin() + static_cast<std::ptrdiff_t>(std::min(begin, end)),
                  version.begin() + static_cast<std::ptrdiff_t>(end),
                  image.begin() + static_cast<std::ptrdiff_t>(begin));
      }
      AddUnique(images, std::move(image));
      size_t digit = 0;
      while (digit < pages && ++pick[digit] == versions.size()) pick[digit++] = 0;
      // A carry past the last page means that all picks have been used. With no pages this holds
      // after the first, empty image.
      if (digit == pages) break;
    }
  }
  return images;
}

void CrashRecorder::ListStates() {
  size_t point = calls().size();
  for (CrashModel model : {CrashModel::kOrdered, CrashModel::kWeak}) {
    std::map<CrashState, size_t>& found = states_[model];
    // A file's images do not depend on the directory it appears in, so they are built once per
    // model. Pointers into this map stay valid as it grows, since std::map does not move its
    // elements.
    std::map<uint64_t, std::vector<std::string>> images;
    for (const Names& names : Directories(model)) {
      // Each named file's choices, and every combination of them.
      std::vector<std::pair<std::string, const std::vector<std::string>*>> choices;
      static const std::vector<std::string> staged = {kStaged};
      size_t combinations = 1;
      for (const auto& [name, file] : names) {
        if (Staged(name)) {
          choices.emplace_back(name, &staged);
          continue;
        }
        auto cached = images.find(file);
        if (cached == images.end()) cached = images.emplace(file, Images(file, model)).first;
        choices.emplace_back(name, &cached->second);
        combinations *= cached->second.size();
        // Checked while the product grows, before any state of this directory is built. Three
        // files with 5 images each make 125 combinations; the limit applies to each directory by
        // itself.
        if (combinations > kMostStatesAtAPoint) {
          throw std::runtime_error("too many crash states at call " + std::to_string(point));
        }
      }
      std::vector<size_t> pick(choices.size(), 0);
      while (true) {
        CrashState state;
        for (size_t i = 0; i < choices.size(); ++i) {
          state[choices[i].first] = (*choices[i].second)[pick[i]];
        }
        // emplace leaves an existing entry alone, so a state keeps the earliest point at which it
        // was possible.
        found.emplace(std::move(state), point);
        size_t digit = 0;
        while (digit < choices.size() && ++pick[digit] == choices[digit].second->size()) {
          pick[digit++] = 0;
        }
        // A directory without files has no choices and ends here after recording one empty state.
        if (digit == choices.size()) break;
      }
    }
  }
}

}  // namespace zelta::testing
