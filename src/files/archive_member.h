// One member of an archive, read by its content whatever the archive's name says (ZIP, LHA, RAR
// and what else the archive library reads), the archive's bytes taken through the file system.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// True when the first bytes of a file are those of an archive the archive library reads (ZIP,
// LHA, RAR, 7-Zip, tar, or one packed by gzip, bzip2 or xz). A nodelist or nodediff begins with
// text and is never taken for one; a file too short to say is none.
bool LooksLikeArchive(std::string_view first_bytes);

// "ARC" or "ARJ" when the first bytes are those of an archive of that kind, which the archive
// library does not read; empty for any other file. Read as text, such a file holds no line (an ARC
// archive begins with the end mark): told apart, it is named as what it is, never taken for an
// empty file.
std::string_view UnreadArchiveKind(std::string_view first_bytes);

// How many first bytes LooksLikeArchive needs to see to decide for every kind it knows.
inline constexpr size_t kArchiveMagicBytes = 512;

// Each member of an archive, in the archive's order, by the last component of its name and its
// first `limit` bytes: what the update needs to tell which member is a nodediff or a list, read in
// one reading of the archive without unpacking anything to the disk. 66 (kArchiveUnreadable) for
// an archive that cannot be read, 75 (kAccessDenied) for one that is no regular file.
struct MemberHead {
  std::string name;
  std::string head;
};
std::vector<MemberHead> MemberHeads(GuardedFileSystem& fs, const std::string& archive,
                                    std::string_view shown_name, size_t limit);

}  // namespace zelta
