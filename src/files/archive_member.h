// One member of an archive, read by its content whatever the archive's name says (ZIP, LHA, RAR
// and what else the archive library reads), the archive's bytes taken through the file system.
#pragma once

#include <string>
#include <string_view>

#include "files/guarded_file_system.h"

namespace zelta {

// Writes to `out` the archive's one member, or, when it has several, the first whose name (its
// last component) is `wanted` in any case, a "?" in it standing for any one character. 66
// (kArchiveUnreadable), with a reason that begins with `shown_name`, for an archive that cannot be
// read or that has no such member.
void UnpackMember(GuardedFileSystem& fs, const std::string& archive, std::string_view shown_name,
                  std::string_view wanted, int out);

// The first `limit` bytes (fewer when it is shorter) of the member UnpackMember would write, read
// without unpacking the rest: enough to tell a list or a nodediff by its first lines.
std::string UnpackMemberHead(GuardedFileSystem& fs, const std::string& archive,
                             std::string_view shown_name, std::string_view wanted, size_t limit);

}  // namespace zelta
