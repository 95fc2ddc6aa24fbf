// How the run's file names meet a Linux file system: a name is cut to 255 characters and its
// letters upper-cased, and each "/"-separated component then names the existing entry that equals
// it in any case (the upper-case spelling first, else the byte-wise smallest). A component that
// matches nothing keeps its upper-case spelling, which is the name a created file gets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "host/file_system.h"

namespace zelta {

inline constexpr int kMaxFileName = 255;

std::string CutAndUpperCase(std::string_view name);

// Resolves the run's names on one file system. The settings files are opened at every zone, region
// and host line, so a directory is searched once per name: what the search found, or that it found
// nothing, is kept for the rest of the run. It is searched for again only once the run itself has
// made, removed or renamed a file of that name in any case (Forget) or has run a command, or once
// a kept spelling no longer opens.
class NameResolver {
 public:
  explicit NameResolver(FileSystem& fs) : fs_(fs) {}
  NameResolver(const NameResolver&) = delete;
  NameResolver& operator=(const NameResolver&) = delete;

  std::string Resolve(std::string_view name);
  // The name with its directory part resolved and its last component upper-cased as it stands:
  // the spelling to try first, which wins whenever it exists.
  std::string ResolveDirectoryPart(std::string_view name);
  // Opens the existing file `name` stands for, for reading, and gives the path it was found under.
  // The upper-case spelling is opened straight away, and the directory is searched only when it is
  // missing; a spelling found before is opened at once. `how` is kReading or kReadingRegularFile.
  int OpenForReading(std::string_view name, std::string& host_name,
                     OpenFor how = OpenFor::kReading);

  // The entry of `directory` whose upper-cased name is `wanted` (upper case already), the
  // byte-wise smallest when several are; none when no entry is.
  std::optional<std::string> MatchInAnyCase(const std::string& directory,
                                            const std::string& wanted);

  // The run is about to make, remove or rename `path`: its name, in any case and in any directory,
  // is searched for again, and so is every name inside `path` when it is a directory.
  void Forget(const std::string& path);
  // A command the run started may have changed any directory: every name is searched for again.
  void ForgetEverything();
  // The run is about to write to `path` in place (an append): what it holds changes, its name
  // does not.
  void NoteWritten(const std::string& path);
  // A count that grows with every change the run made, or may have made through a command, to a
  // file whose last component is `upper_name` (upper case already): a reading of the file taken
  // when the count stood lower may no longer be what the file holds. 0 for a name never changed.
  uint64_t LastChangeTo(const std::string& upper_name) const;

 private:
  struct Found {
    std::string directory;
    std::string wanted;
    std::optional<std::string> match;
  };

  std::string Resolve(std::string_view name, bool last_component_too);
  std::vector<Found>::iterator Kept(const std::string& directory, const std::string& wanted);
  // Opens the spelling a search found before, when there is one; on a missing file that spelling
  // is forgotten.
  std::optional<int> OpenKeptSpelling(const std::string& directory, const std::string& wanted,
                                      std::string& host_name, OpenFor how);

  FileSystem& fs_;
  std::vector<Found> found_;  // one entry per name the run searched for: a handful
  uint64_t changes_ = 0;
  uint64_t everything_changed_ = 0;
  // The last change to each name the run changed, by its upper-cased last component: a few.
  std::vector<std::pair<std::string, uint64_t>> changed_;
};

}  // namespace zelta
