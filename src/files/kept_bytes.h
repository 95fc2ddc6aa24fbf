// The bytes of a file from some offset to its end, kept aside while the file is cut there, so that
// they can be given back whole however many they are: they are copied to a file of the run's own
// in the current directory, the one directory a run must be able to write in, and never held in
// memory.
#pragma once

#include <cstdint>
#include <string>

#include "files/guarded_file_system.h"

namespace zelta {

class KeptBytes {
 public:
  // Copies the bytes of `host_name` from `offset` on; the file itself is not changed.
  KeptBytes(GuardedFileSystem& fs, const std::string& host_name, int64_t offset);
  // The copy goes, and no failure gets through.
  ~KeptBytes();
  KeptBytes(const KeptBytes&) = delete;
  KeptBytes& operator=(const KeptBytes&) = delete;

  // Writes the kept bytes on `handle`, a file open for appending, by `host`'s calls alone: made on
  // the way out of a failure, where nothing may come to the trap.
  void AppendTo(FileSystem& host, int handle) const;

 private:
  void Discard();

  GuardedFileSystem& fs_;
  int handle_ = -1;
  std::string hidden_name_;
};

}  // namespace zelta
