/*
 * Turns a name given in any case into a host path, component by component, falling back on
 * remembered directory listings where the upper-case spelling is not there. Lookups meet in
 * MatchInAnyCase, which answers from a directory's index when it can and otherwise has Listed and
 * Take rebuild it. Added, Removed and Forget correct the indexes through ChangeName, so each has
 * to follow the change it reports, or later lookups answer from old names. A separate counter
 * dates the changes by last component, for readers that keep what they once read.
 */
#include "files/name_resolver.h"

#include <algorithm>

#include "base/run_error.h"
#include "base/text.h"

namespace zelta {

std::string CutAndUpperCase(std::string_view name) {
  // The cut falls on the whole name, directories included, so an overlong path loses its end and
  // not a part of each component.
  return UpperCase(LeftPart(name, kMaxFileName));
}

namespace {

bool Holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

void Note(std::vector<std::string>& names, const std::string& name) {
  if (!Holds(names, name)) names.push_back(name);
}

}  // namespace

NameResolver::Index* NameResolver::IndexOf(const std::string& directory) {
  for (Index& index : indexes_) {
    if (index.directory == directory) return &index;
  }
  return nullptr;
}

void NameResolver::Take(const std::string& directory,
                        std::vector<std::pair<std::string, std::string>> names) {
  // A listing made again after an interrupted one hands some names twice.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  // The sorted order is what the binary searches in Spelling and Added rely on. Missing and unsure
  // names start empty, as both told only of what was known before this listing.
  Index fresh{directory, std::move(names), {}, {}};
  if (Index* index = IndexOf(directory)) {
    *index = std::move(fresh);
  } else {
    // Growing the vector may move every index, so a pointer from IndexOf must not be used after
    // this.
    indexes_.push_back(std::move(fresh));
  }
}

NameResolver::Listing NameResolver::ListingOf(const std::string& directory) {
  return IndexOf(directory) == nullptr ? Listing{this, directory, {}} : Listing{};
}

void NameResolver::Listing::See(std::string_view name) {
  // Without a resolver the directory is indexed already, and the names are dropped. A listing that
  // never reaches Done leaves no trace either, so a partial one cannot pass for the whole
  // directory.
  if (resolver_ != nullptr) names_.emplace_back(UpperCase(name), std::string(name));
}

void NameResolver::Listing::Done() {
  if (resolver_ != nullptr) resolver_->Take(directory_, std::move(names_));
}

NameResolver::Index& NameResolver::Listed(const std::string& directory) {
  // An index there already, if only an empty one, keeps the listing from being taken twice.
  if (IndexOf(directory) == nullptr) indexes_.push_back({directory, {}, {}, {}});
  std::vector<std::pair<std::string, std::string>> names;
  // Every name passes the filter and none is taken: the listing looks at no entry's kind.
  fs_.List(directory, [&](std::string_view name) {
    names.emplace_back(UpperCase(name), std::string(name));
    return false;
  });
  Take(directory, std::move(names));
  return *IndexOf(directory);
}

std::optional<std::string> NameResolver::Spelling(const Index& index, const std::string& wanted) {
  // Of the spellings of one name, the upper-case one is the byte-wise smallest.
  auto first = std::lower_bound(index.names.begin(), index.names.end(),
                                std::pair<std::string, std::string>(wanted, ""));
  // The empty second part sorts before any spelling, so the search stops at the first entry for
  // the name: with A.TXT and a.txt both listed, A.TXT is given.
  if (first == index.names.end() || first->first != wanted) return std::nullopt;
  return first->second;
}

bool NameResolver::Unsure(const Index& index, const std::string& wanted) {
  return Holds(index.unsure, wanted);
}

std::optional<std::string> NameResolver::MatchInAnyCase(const std::string& directory,
                                                        const std::string& wanted) {
  if (Index* index = IndexOf(directory); index != nullptr && !Unsure(*index, wanted)) {
    if (std::optional<std::string> match = Spelling(*index, wanted)) return match;
    // A recorded miss saves a listing for each further lookup of the same absent name.
    if (Holds(index->missing, wanted)) return std::nullopt;
  }
  // Never listed, or listed without the name: a file may have come from outside since.
  Index& index = Listed(directory);
  std::optional<std::string> match = Spelling(index, wanted);
  if (!match) index.missing.push_back(wanted);
  return match;
}

template <typename Change>
void NameResolver::ChangeName(const std::string& path, Change change) {
  NoteWritten(path);
  std::string directory = DirectoryOf(path);
  std::string name = LastComponent(path);
  std::string upper = UpperCase(name);
  for (Index& index : indexes_) {
    if (index.directory == directory) {
      change(index, std::pair<std::string, std::string>(upper, name));
    } else {
      // The same directory may have been listed under another spelling of its path.
      Note(index.unsure, upper);
    }
  }
  // What was a directory, or has become one, has other names in it now.
  std::string inside = path.ends_with('/') ? path : path + "/";
  // The added slash keeps neighbours apart: a change to a/b drops the indexes of a/b and a/b/c,
  // but not that of a/bc.
  std::erase_if(indexes_, [&](const Index& index) {
    return index.directory == path || index.directory.starts_with(inside);
  });
}

void NameResolver::Added(const std::string& path) {
  ChangeName(path, [](Index& index, const std::pair<std::string, std::string>& entry) {
    // Inserting at the lower bound keeps the names sorted, and an entry already there is not
    // doubled.
    auto at = std::lower_bound(index.names.begin(), index.names.end(), entry);
    if (at == index.names.end() || *at != entry) index.names.insert(at, entry);
    std::erase(index.missing, entry.first);
  });
}

void NameResolver::Removed(const std::string& path) {
  ChangeName(path, [](Index& index, const std::pair<std::string, std::string>& entry) {
    // Only this exact spelling goes: after A.TXT is removed, a listed a.txt still answers for the
    // name.
    std::erase(index.names, entry);
  });
}

void NameResolver::Forget(const std::string& path) {
  ChangeName(path, [](Index& index, const std::pair<std::string, std::string>& entry) {
    // The listed names stay as they are, but lookups pass over them for this name until a new
    // listing replaces the index.
    Note(index.unsure, entry.first);
  });
}

void NameResolver::NoteWritten(const std::string& path) {
  std::string changed = UpperCase(LastComponent(path));
  ++changes_;
  // Directories are left out of the key, so files of the same name in two directories share one
  // count: a reader may take a file as changed when it was not, but not the reverse.
  auto known = std::find_if(changed_.begin(), changed_.end(),
                            [&](const auto& entry) { return entry.first == changed; });
  if (known == changed_.end()) {
    changed_.emplace_back(changed, changes_);
  } else {
    known->second = changes_;
  }
}

uint64_t NameResolver::LastChangeTo(const std::string& upper_name) const {
  for (const auto& [name, change] : changed_) {
    if (name == upper_name) return std::max(change, everything_changed_);
  }
  return everything_changed_;
}

void NameResolver::ForgetEverything() {
  indexes_.clear();
  // One number covers every name: if A.TXT changed at 3 and this sets 4, LastChangeTo gives 4 for
  // A.TXT and for names never noted.
  everything_changed_ = ++changes_;
}

std::string NameResolver::Resolve(std::string_view name, bool last_component_too) {
  std::string wanted = CutAndUpperCase(name);
  // The host would end the name at a NUL byte and open some other file.
  if (wanted.find('\0') != std::string::npos) throw RunError(kBadFileName);
  // A name from the root keeps its "/", and one from the current directory its "./", which PathIn
  // would drop.
  std::string resolved = wanted.starts_with('/') ? "/" : wanted.starts_with("./") ? "./" : "";
  bool directory_exists = true;
  size_t start = resolved.size();
  while (start <= wanted.size()) {
    size_t slash = wanted.find('/', start);
    if (slash == std::string::npos) slash = wanted.size();
    std::string component = wanted.substr(start, slash - start);
    start = slash + 1;
    if (component.empty()) continue;
    std::string exact = PathIn(resolved, component);
    // In "D/" the component D ends at 1 and the next start is 2, not past the size of 2, so D is
    // not the last one and is resolved as a directory even by ResolveDirectoryPart.
    bool last = start > wanted.size();
    // Below a missing directory nothing can match, so the rest is joined on without asking the
    // host: "docs/new/a.txt", where only Docs exists, gives Docs/NEW/A.TXT.
    if (!directory_exists || component == "." || component == ".." ||
        (last && !last_component_too)) {
      resolved = exact;
      continue;
    }
    if (fs_.Kind(exact) != EntryKind::kMissing) {
      resolved = exact;
      continue;
    }
    std::optional<std::string> match = MatchInAnyCase(DirectoryOf(exact), component);
    resolved = match ? PathIn(resolved, *match) : exact;
    directory_exists = match.has_value();
  }
  // The loop skips empty components, which loses a closing slash; it is put back here.
  if (!wanted.empty() && wanted.back() == '/' && !resolved.ends_with('/')) resolved += '/';
  return resolved;
}

std::string NameResolver::Resolve(std::string_view name) { return Resolve(name, true); }

std::string NameResolver::ResolveDirectoryPart(std::string_view name) {
  return Resolve(name, false);
}

int NameResolver::OpenForReading(std::string_view name, std::string& host_name, OpenFor how) {
  host_name = ResolveDirectoryPart(name);
  std::string directory = DirectoryOf(host_name);
  std::string wanted = LastComponent(host_name);
  // This pointer is used again after the open below, so opening a file for reading must not add or
  // drop an index.
  if (Index* index = IndexOf(directory); index != nullptr && !Unsure(*index, wanted)) {
    std::optional<std::string> listed = Spelling(*index, wanted);
    if (listed && *listed != wanted) {
      std::string path = PathIn(directory, *listed);
      try {
        int handle = fs_.Open(path, how);
        host_name = path;
        return handle;
      } catch (const RunError& error) {
        // Removed since by someone other than the run: the directory is listed again.
        if (error.code() != kFileNotFound) throw;
        // Marking the name unsure makes MatchInAnyCase list the directory again instead of giving
        // the same dead spelling once more.
        Note(index->unsure, wanted);
      }
    }
  }
  try {
    return fs_.Open(host_name, how);
  } catch (const RunError& error) {
    // Only a missing file leads to a search for other spellings; any other failure is about a file
    // that is there, and goes to the caller.
    if (error.code() != kFileNotFound) throw;
    std::optional<std::string> match = MatchInAnyCase(directory, wanted);
    if (!match) throw;
    host_name = PathIn(directory, *match);
  }
  // This spelling comes from the index or a new listing, and a failure now is final.
  return fs_.Open(host_name, how);
}

}  // namespace zelta
