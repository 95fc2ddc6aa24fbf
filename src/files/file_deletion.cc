#include "files/file_deletion.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "base/text.h"
#include "files/name_resolver.h"

namespace zelta {

namespace {

constexpr std::string_view kEveryName = "*.*";

bool HasWildcards(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

// "*" takes any run of characters and "?" exactly one; on a mismatch the last "*" takes one more.
bool Matches(std::string_view name, std::string_view pattern) {
  size_t n = 0;
  size_t p = 0;
  size_t star = std::string_view::npos;
  size_t star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool IsOrdinaryFile(const DirectoryEntry& entry) {
  return entry.kind == EntryKind::kRegularFile && !entry.name.starts_with('.');
}

// Where to search and for what: a pattern in any case, or the one host name that a name without
// wildcards resolves to, so that a file differing from it only in letter case is never taken too.
struct Search {
  std::string directory;
  std::string name;
  bool exact = false;
};

Search SearchFor(GuardedFileSystem& fs, const std::string& wanted) {
  size_t slash = wanted.rfind('/');
  std::string directory_part = slash == std::string::npos ? "" : wanted.substr(0, slash + 1);
  std::string pattern = wanted.substr(directory_part.size());
  std::string resolved = fs.names().Resolve(wanted);
  // A file renamed from outside since its directory was listed: the spelling the run knows names
  // nothing, and one more listing finds the file under its new one.
  if (fs.Kind(resolved) == EntryKind::kMissing) {
    fs.names().Forget(resolved);
    resolved = fs.names().Resolve(wanted);
  }
  // On Linux "*" and "?" may stand in a real file name; a name that names a file means that file,
  // so DELETE OLD on a nodelist called NODE?.123 never takes NODEX.123 with it.
  bool names_a_file = fs.Kind(resolved) != EntryKind::kMissing;
  if (HasWildcards(pattern) && !names_a_file) {
    return {directory_part.empty() ? "." : fs.names().Resolve(directory_part), pattern, false};
  }
  return {DirectoryOf(resolved), LastComponent(resolved), true};
}

bool Named(const Search& search, std::string_view name) {
  if (search.exact) return name == search.name;
  return search.name == kEveryName || Matches(UpperCase(name), search.name);
}

// The matches in byte-wise order of their names, whatever order the directory lists them in.
std::vector<DirectoryEntry> MatchingFiles(FileSystem& fs, const Search& search) {
  std::vector<DirectoryEntry> matches;
  auto named = [&](std::string_view name) { return Named(search, name); };
  for (DirectoryEntry& entry : fs.List(search.directory, named)) {
    if (IsOrdinaryFile(entry)) matches.push_back(std::move(entry));
  }
  std::sort(matches.begin(), matches.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return matches;
}

void DeleteEach(FileSystem& fs, const std::string& directory,
                const std::vector<DirectoryEntry>& matches) {
  for (const DirectoryEntry& entry : matches) {
    // Unlinking does not ask for the file's write permission, and root may write anything; a file
    // its owner may not write is read-only to the run all the same.
    if (!entry.owner_writable) throw RunError(kAccessDenied);
    std::string path = PathIn(directory, entry.name);
    fs.Remove(path);
  }
}

}  // namespace

void DeleteFiles(GuardedFileSystem& fs, std::string_view name) {
  std::string wanted = CutAndUpperCase(name);
  if (wanted.empty()) throw RunError(kInvalidArgument);
  if (wanted.ends_with('/')) wanted += kEveryName;
  // A failure names the pattern as it was given, whichever of its files failed.
  NamingFile(name, [&] {
    Search search = SearchFor(fs, wanted);
    std::vector<DirectoryEntry> matches = MatchingFiles(fs, search);
    if (matches.empty()) throw RunError(kFileNotFound);
    DeleteEach(fs, search.directory, matches);
  });
}

}  // namespace zelta
