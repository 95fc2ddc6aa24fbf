// How the run's file names meet a Linux file system: a name is cut to 255 characters and its
// letters upper-cased, and each "/"-separated component then names the existing entry that equals
// it in any case (the upper-case spelling first, else the byte-wise smallest). A component that
// matches nothing keeps its upper-case spelling, which is the name a created file gets.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/file_system.h"
#include "support/paths.h"

namespace zelta {

inline constexpr int kMaxFileName = 255;

std::string CutAndUpperCase(std::string_view name);
std::string ResolveName(FileSystem& fs, std::string_view name);
// The name with its directory part resolved and its last component upper-cased as it stands: the
// spelling to try first, which wins whenever it exists.
std::string ResolveDirectoryPart(FileSystem& fs, std::string_view name);

// The entry of `directory` whose upper-cased name is `wanted` (upper case already), the byte-wise
// smallest when several are; none when no entry is.
std::optional<std::string> MatchInAnyCase(FileSystem& fs, const std::string& directory,
                                          const std::string& wanted);

}  // namespace zelta
