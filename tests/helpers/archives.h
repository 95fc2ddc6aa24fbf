// Archives that tests make for themselves, with the archive library's writer.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zelta::testing {

using ArchiveMembers = std::vector<std::pair<std::string, std::string>>;  // name, bytes

// Writes an archive in `format` ("zip", "ustar", "7zip", ...) holding `members` to `path`.
void WriteArchive(const std::string& path, const std::string& format,
                  const ArchiveMembers& members);
// The bytes of such an archive, for a file system held in memory.
std::string ArchiveBytes(const std::string& format, const ArchiveMembers& members);

}  // namespace zelta::testing
