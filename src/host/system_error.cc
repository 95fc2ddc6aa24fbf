#include "host/system_error.h"

#include <cerrno>

#include "base/run_error.h"

namespace zelta {

int ErrorCodeForErrno(int error_number) {
  switch (error_number) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ELOOP:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
      return kAccessDenied;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case ENOMEM:
      return kOutOfMemory;
    case EXDEV:
      return kNotSameDevice;
    case ENAMETOOLONG:
      return kBadFileName;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EROFS:
      return kWriteProtected;
    case EIO:
      return kDiskMediaError;
    case EINTR:
      return kInterrupted;
    case ENXIO:
    case ENODEV:
      return kDeviceFault;
    default:
      return kOtherFailure;
  }
}

}  // namespace zelta
