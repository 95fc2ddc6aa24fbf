/*
 * Gathers a stream's bytes in a fixed buffer and hands them to the host when it fills or is
 * flushed; overflow and sync share one write loop.
 */
#include "host/standard_output.h"

#include <unistd.h>

#include <cerrno>

#include "base/run_error.h"
#include "host/system_error.h"

namespace zelta {

StandardOutput::StandardOutput() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

bool StandardOutput::WriteOut() {
  const char* next = pbase();
  while (failure_ == 0 && next < pptr()) {
    ssize_t put = write(STDOUT_FILENO, next, static_cast<size_t>(pptr() - next));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      int error_number = errno;
      failure_ = ErrorCodeForErrno(error_number);
      failure_text_ = SystemErrorText(error_number);
    } else if (put == 0) {
      failure_ = kDiskFull;
      failure_text_ = SystemErrorText(ENOSPC);
    } else {
      next += put;
    }
  }
  // Emptied after a failure too: the unwritten bytes are dropped, not tried again.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return failure_ == 0;
}

StandardOutput::int_type StandardOutput::overflow(int_type byte) {
  if (!WriteOut()) return traits_type::eof();
  // With eof there is no byte to store, and returning eof itself would mean failure.
  if (traits_type::eq_int_type(byte, traits_type::eof())) return traits_type::not_eof(byte);
  *pptr() = traits_type::to_char_type(byte);
  pbump(1);
  return byte;
}

int StandardOutput::sync() { return WriteOut() ? 0 : -1; }

}  // namespace zelta
