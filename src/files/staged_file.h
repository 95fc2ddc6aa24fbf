// An output file that is built away from its name and takes it only once it is complete, so that a
// file left half-written never stands under the name: a run that fails, is stopped or is killed
// leaves whatever had the name before. The file is made without a name where the file system
// allows it, else under a hidden name beside its own; every end but the commit removes it.
#pragma once

#include <string>

#include "files/guarded_file_system.h"

namespace zelta {

// A hidden name beside `host_name` that no file has yet, of the run's own form (".NAME.zelta-N"):
// one a killed run leaves behind is removed by the next run.
std::string FreeHiddenName(GuardedFileSystem& fs, const std::string& host_name);

// Removes the hidden files of staged files that a killed run left in `directory`. Only for a
// directory whose lock the run holds: no other run can be writing one of them then.
void RemoveLeftStagedFiles(GuardedFileSystem& fs, const std::string& directory);

// A new file of the run's own in the directory of `host_name`, open for writing and reading back:
// without a name where the file system allows it, else under a free hidden name, which
// `hidden_name` is given (it stays empty for a file without one). Nothing the run makes this way
// outlives it: the next run removes a hidden one that a killed run left.
int CreateOwnFile(GuardedFileSystem& fs, const std::string& host_name, std::string& hidden_name);

class StagedFile {
 public:
  // Makes the file for `host_name`. What would refuse writing under `host_name` (a directory, a
  // read-only file) refuses this already, before anything is written.
  StagedFile(GuardedFileSystem& fs, std::string host_name);
  // A file neither committed nor discarded goes, and no failure gets through.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  int handle() const { return handle_; }
  const std::string& host_name() const { return host_name_; }

  // Makes `host_name`, in the same directory, the name the file takes at its commit: for a file
  // whose name follows from what is written into it. What would refuse writing under the new name
  // refuses this already.
  void Retarget(std::string host_name);
  // Syncs and closes the complete file and gives it its name, replacing whatever had it (a symbolic
  // link is replaced, not followed). A failure leaves the name as it was and the file gone.
  void Commit();
  // Closes the file and removes it; the close's failure is raised after the file is gone.
  void Abandon();
  // Closes and removes the file without letting any failure through: the end of a failed run.
  void Discard();

 private:
  // Refuses `host_name_` for writing as an Output open would, without cutting it.
  void ProbeForOutput();
  void Create();
  // Gives the unnamed file a name: its own when that is free, else a temporary one that the
  // commit renames over the old file.
  void LinkUnnamed();
  void RemoveTemporary();

  GuardedFileSystem& fs_;
  std::string host_name_;
  // The name the file has until the commit ends; empty while it has none.
  std::string temporary_name_;
  int handle_ = -1;
  bool open_ = false;
};

}  // namespace zelta
