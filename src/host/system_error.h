// The operating system's failures as the run's error codes.
#pragma once

namespace zelta {

// The host-error table: one place where errno values become the run's codes. ENOENT is 53
// (kFileNotFound) here; the file-system layer turns it into 76 (kPathNotFound) itself when the
// directory part is what is missing.
int ErrorCodeForErrno(int error_number);

}  // namespace zelta
