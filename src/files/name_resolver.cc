#include "files/name_resolver.h"

#include <algorithm>

#include "base/run_error.h"
#include "base/text.h"

namespace zelta {

std::string CutAndUpperCase(std::string_view name) {
  return UpperCase(LeftPart(name, kMaxFileName));
}

std::vector<NameResolver::Found>::iterator NameResolver::Kept(const std::string& directory,
                                                              const std::string& wanted) {
  return std::find_if(found_.begin(), found_.end(), [&](const Found& found) {
    return found.wanted == wanted && found.directory == directory;
  });
}

std::optional<std::string> NameResolver::MatchInAnyCase(const std::string& directory,
                                                        const std::string& wanted) {
  auto kept = Kept(directory, wanted);
  if (kept != found_.end()) return kept->match;
  std::optional<std::string> best;
  auto equal_in_any_case = [&](std::string_view name) { return UpperCase(name) == wanted; };
  for (const DirectoryEntry& entry : fs_.List(directory, equal_in_any_case)) {
    if (!best || entry.name < *best) best = entry.name;
  }
  found_.push_back({directory, wanted, best});
  return best;
}

void NameResolver::NoteWritten(const std::string& path) {
  std::string changed = UpperCase(LastComponent(path));
  ++changes_;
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
  found_.clear();
  everything_changed_ = ++changes_;
}

void NameResolver::Forget(const std::string& path) {
  NoteWritten(path);
  // Only the entries that equal a name in any case decide what it stands for, so a change to
  // NODELIST.ZLT leaves ZELTA.CTL as it was found, in whichever spelling its directory was named.
  std::string changed = UpperCase(LastComponent(path));
  std::string inside = path.ends_with('/') ? path : path + "/";
  std::erase_if(found_, [&](const Found& found) {
    return found.wanted == changed || found.directory == path ||
           found.directory.starts_with(inside);
  });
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
    bool last = start > wanted.size();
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
  if (!wanted.empty() && wanted.back() == '/' && !resolved.ends_with('/')) resolved += '/';
  return resolved;
}

std::string NameResolver::Resolve(std::string_view name) { return Resolve(name, true); }

std::string NameResolver::ResolveDirectoryPart(std::string_view name) {
  return Resolve(name, false);
}

std::optional<int> NameResolver::OpenKeptSpelling(const std::string& directory,
                                                  const std::string& wanted, std::string& host_name,
                                                  OpenFor how) {
  auto kept = Kept(directory, wanted);
  if (kept == found_.end() || !kept->match) return std::nullopt;
  std::string path = PathIn(directory, *kept->match);
  try {
    int handle = fs_.Open(path, how);
    host_name = path;
    return handle;
  } catch (const RunError& error) {
    // Removed since by someone other than the run: the directory is searched again.
    if (error.code() != kFileNotFound) throw;
    found_.erase(Kept(directory, wanted));
  }
  return std::nullopt;
}

int NameResolver::OpenForReading(std::string_view name, std::string& host_name, OpenFor how) {
  host_name = ResolveDirectoryPart(name);
  std::string directory = DirectoryOf(host_name);
  std::string wanted = LastComponent(host_name);
  if (std::optional<int> handle = OpenKeptSpelling(directory, wanted, host_name, how)) {
    return *handle;
  }
  try {
    return fs_.Open(host_name, how);
  } catch (const RunError& error) {
    if (error.code() != kFileNotFound) throw;
    std::optional<std::string> match = MatchInAnyCase(directory, wanted);
    if (!match) throw;
    host_name = PathIn(directory, *match);
  }
  return fs_.Open(host_name, how);
}

}  // namespace zelta
