/*
 * Turns a name in any letter case into the spelling of an existing path, walking it from left to
 * right. Each component is looked up in the directory already resolved before it, first as spelled
 * in upper case and then by listing that directory, so an early match decides where later ones are
 * sought.
 */
#include "support/file_names.h"

#include <optional>

#include "support/run_error.h"
#include "support/text.h"

namespace zelta {

std::optional<std::string> MatchInAnyCase(FileSystem& fs, const std::string& directory,
                                          const std::string& wanted) {
  std::optional<std::string> best;
  for (const DirectoryEntry& entry : fs.List(directory)) {
    if (UpperCase(entry.name) != wanted) continue;
    // The choice must not depend on listing order: of "list" and "List" the second wins, as 'L'
    // sorts before 'l'.
    if (!best || entry.name < *best) best = entry.name;
  }
  return best;
}

std::string CutAndUpperCase(std::string_view name) {
  return UpperCase(LeftPart(name, kMaxFileName));
}

namespace {

std::string Resolve(FileSystem& fs, std::string_view name, bool last_component_too) {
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
    // With a trailing slash, as in "A/", start is 2 and not past the size, so A counts as a
    // directory and is resolved even when the last component is to be left alone.
    bool last = start > wanted.size();
    // Below a missing directory nothing can match, so the remaining components are appended
    // without a listing.
    if (!directory_exists || component == "." || component == ".." ||
        (last && !last_component_too)) {
      resolved = exact;
      continue;
    }
    if (fs.Kind(exact) != EntryKind::kMissing) {
      resolved = exact;
      continue;
    }
    std::optional<std::string> match = MatchInAnyCase(fs, DirectoryOf(exact), component);
    resolved = match ? PathIn(resolved, *match) : exact;
    directory_exists = match.has_value();
  }
  if (!wanted.empty() && wanted.back() == '/' && !resolved.ends_with('/')) resolved += '/';
  return resolved;
}

}  // namespace

std::string ResolveName(FileSystem& fs, std::string_view name) { return Resolve(fs, name, true); }

std::string ResolveDirectoryPart(FileSystem& fs, std::string_view name) {
  return Resolve(fs, name, false);
}

}  // namespace zelta
