// Fresh temporary directories and small file helpers for tests.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zelta::testing {

// Where a scratch directory is made. A sweep makes thousands of runs, each with its syncs: on a
// memory file system a sync costs nothing, and what the runs do and leave is the same.
enum class ScratchOn {
  kTemporaryDirectory,
  kMemoryWhereThereIsOne,  // /dev/shm when it is a writable memory file system, else as above
};

// A new empty directory that the test runs in; the old working directory comes back and the
// directory is removed when the object goes.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(ScratchOn on = ScratchOn::kTemporaryDirectory);
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// Every entry of a directory with its contents (directories show as "<dir>", FIFOs and devices as
// "<special>"), for comparing what a run left behind.
std::map<std::string, std::string> DirectoryContents(const std::string& directory);
// Lines joined with CR LF, each line ended.
std::string CrLf(const std::vector<std::string>& lines);
// The lines of CR LF text, the other way round; a last line without its CR LF comes back with
// "<no line end>" added, so that a comparison shows it.
std::vector<std::string> SplitCrLf(const std::string& bytes);
// The rows of a screen text (as the text view writes it) with row numbers from 1.
std::vector<std::string> ScreenRows(const std::string& screen_text);
// One row of a screen text; "" when the text has fewer rows.
std::string ScreenRow(const std::string& screen_text, int row);
// A regular expression for the small list's header line, CR LF included, as a run on `list_name`
// writes it. The date and time are the run's own, so only their form is checked: a test that
// compared a digit of them would pass on some days and fail on others.
std::string SmallListHeaderPattern(const std::string& list_name);

}  // namespace zelta::testing
