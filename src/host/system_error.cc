/*
 * Turns errno values into the run's codes through one switch, keeps the errno beside the code in
 * the error raised, and words it apart from the operator's locale.
 */
#include "host/system_error.h"

#include <locale.h>
#include <string.h>

#include <cerrno>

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
    // A used-up quota or a file-size limit counts as a full disk: EFBIG gives kDiskFull.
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

RunError SystemError(int error_number) {
  return RunError(ErrorCodeForErrno(error_number), error_number);
}

// A short write sets no errno, so ENOSPC is supplied here.
RunError PartWriteError() { return RunError(kDiskFull, ENOSPC); }

std::string SystemErrorText(int error_number) {
  locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  // Without a locale the number still gets through: 28 gives "error 28".
  if (c_locale == locale_t{}) return "error " + std::to_string(error_number);
  std::string text = strerror_l(error_number, c_locale);
  freelocale(c_locale);
  return text;
}

}  // namespace zelta
