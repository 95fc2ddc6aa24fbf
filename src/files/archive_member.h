// One member of an archive, read by its content whatever the archive's name says (ZIP, LHA, RAR
// and what else the archive library reads), the archive's bytes taken through the file system.
#pragma once

#include <string>
#include <string_view>

#include "files/guarded_file_system.h"

namespace zelta {

// Writes to `out` the archive's one member, or, when it has several, the first whose name (its
// last component) is `wanted` in any case. 66 (kArchiveUnreadable), with a reason that begins with
// `shown_name`, for an archive that cannot be read or that has no such member.
void UnpackMember(GuardedFileSystem& fs, const std::string& archive, std::string_view shown_name,
                  std::string_view wanted, int out);

}  // namespace zelta
