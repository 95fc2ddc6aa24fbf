// One member of an archive, read by its content whatever the archive's name says (ZIP, LHA, RAR
// and what else the archive library reads), the archive's bytes taken through the file system.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "files/guarded_file_system.h"

namespace zelta {

// Takes a member's bytes in order, a block at a time; false stops the reading.
using MemberBlocks = std::function<bool(std::string_view bytes)>;

// Hands to `take` the bytes of the archive's one member, or, when it has several, of the first
// whose name (its last component) is `wanted` in any case ("?" in it standing for any one
// character), until the member ends or `take` gives false. The archive is read once; a lone
// member under another name is read in a second reading.
// 75 (kAccessDenied) for an archive that is no regular file; 66 (kArchiveUnreadable), with a reason
// that begins with `shown_name`, for one that cannot be read or that has no such member.
void ReadMember(GuardedFileSystem& fs, const std::string& archive, std::string_view shown_name,
                std::string_view wanted, const MemberBlocks& take);

// Writes to `out` the whole member ReadMember would hand over; 61 (kDiskFull) when the file does
// not take all of it.
void UnpackMember(GuardedFileSystem& fs, const std::string& archive, std::string_view shown_name,
                  std::string_view wanted, int out);

// The first `limit` bytes (fewer when it is shorter) of the member ReadMember would hand over, read
// without unpacking the rest: enough to tell a list or a nodediff by its first lines.
std::string UnpackMemberHead(GuardedFileSystem& fs, const std::string& archive,
                             std::string_view shown_name, std::string_view wanted, size_t limit);

}  // namespace zelta
