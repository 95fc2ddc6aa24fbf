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

// Resolves the run's names on one file system. A directory is listed once per run into an index of
// its names, folded to upper case, and every name in it is resolved against that index: a crowded
// directory of lower-case names costs one listing, however many names the run looks up there. The
// run's own creates, renames and removes keep the index up to date; a name the index lacks is
// looked for by one more listing, as a file may have come from outside since, and is then known to
// be missing until the run changes it. A command the run ran may have changed anything: every
// directory is listed again.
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
  // A spelling the directory's index gives in another case is opened by that spelling; otherwise
  // the upper-case spelling is opened, and the directory listed only when it is missing. `how` is
  // kReading or kReadingRegularFile.
  int OpenForReading(std::string_view name, std::string& host_name,
                     OpenFor how = OpenFor::kReading);

  // The entry of `directory` whose upper-cased name is `wanted` (upper case already), the
  // byte-wise smallest when several are; none when no entry is.
  std::optional<std::string> MatchInAnyCase(const std::string& directory,
                                            const std::string& wanted);

  // The run made a file under `path`, or gave one that name.
  void Added(const std::string& path);
  // The run removed the file `path`, or renamed it; a directory's own index goes with it.
  void Removed(const std::string& path);
  // A call that may have made, removed or renamed `path` failed: what stands there now is not
  // known, and the name is looked for again by a listing.
  void Forget(const std::string& path);
  // A command the run started may have changed any directory: every name is looked for again.
  void ForgetEverything();
  // The run is about to write to `path` in place (an append): what it holds changes, its name
  // does not.
  void NoteWritten(const std::string& path);
  // A count that grows with every change the run made, or may have made through a command, to a
  // file whose last component is `upper_name` (upper case already): a reading of the file taken
  // when the count stood lower may no longer be what the file holds. 0 for a name never changed.
  uint64_t LastChangeTo(const std::string& upper_name) const;

  // Takes the names a listing of `directory` made for some other purpose into its index, when the
  // run has none of it yet: See each name, then Done once the listing is complete.
  class Listing {
   public:
    void See(std::string_view name);
    void Done();

   private:
    friend class NameResolver;
    Listing() = default;
    Listing(NameResolver* resolver, std::string directory,
            std::vector<std::pair<std::string, std::string>> names)
        : resolver_(resolver), directory_(std::move(directory)), names_(std::move(names)) {}
    NameResolver* resolver_ = nullptr;  // none: the directory has its index already
    std::string directory_;
    std::vector<std::pair<std::string, std::string>> names_;
  };
  Listing ListingOf(const std::string& directory);

 private:
  // One directory's names as a listing gave them and the run's own changes since.
  struct Index {
    std::string directory;
    std::vector<std::pair<std::string, std::string>> names;  // (upper-cased, as listed), sorted
    std::vector<std::string> missing;  // upper-cased names that a listing did not have
    std::vector<std::string> unsure;   // upper-cased names a failed call may have changed
  };

  std::string Resolve(std::string_view name, bool last_component_too);
  Index* IndexOf(const std::string& directory);
  // The names of a complete listing of `directory` become its index.
  void Take(const std::string& directory, std::vector<std::pair<std::string, std::string>> names);
  // Lists `directory` afresh into its index.
  Index& Listed(const std::string& directory);
  // The spelling of `wanted` the index holds: the upper-case one where it is listed, else the
  // byte-wise smallest; none when the index has no such name or is not sure of it.
  static std::optional<std::string> Spelling(const Index& index, const std::string& wanted);
  static bool Unsure(const Index& index, const std::string& wanted);
  // Every index that could hold `path`'s name: its directory's, and those of any other spelling
  // of a directory, which are told only that the name is not to be trusted.
  template <typename Change>
  void ChangeName(const std::string& path, Change change);

  FileSystem& fs_;
  std::vector<Index> indexes_;  // one per directory the run looked into: a few
  uint64_t changes_ = 0;
  uint64_t everything_changed_ = 0;
  // The last change to each name the run changed, by its upper-cased last component: a few.
  std::vector<std::pair<std::string, uint64_t>> changed_;
};

}  // namespace zelta
