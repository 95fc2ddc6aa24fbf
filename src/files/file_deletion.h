// Deleting the files a name matches, for the after-steps. "/" separates directories; a name that
// ends with "/" means every ordinary file of that directory. In the last component "*" matches any
// run of characters (dots included) and "?" one character, both in any case, and "*.*" matches
// every name. Ordinary files are regular files whose name does not begin with ".". A name without
// wildcards names the one file it resolves to, as every name of the run does.
#pragma once

#include <string_view>

#include "files/guarded_file_system.h"

namespace zelta {

// Deletes the matches in byte-wise order of their names. Raises 5 (kInvalidArgument) for an empty
// name, 53 (kFileNotFound) when nothing matches, 76 (kPathNotFound) when the directory does not
// exist, and 75 (kAccessDenied) at the first match without its owner's write permission; the
// matches deleted before a failure stay deleted.
void DeleteFiles(GuardedFileSystem& fs, std::string_view name);

}  // namespace zelta
