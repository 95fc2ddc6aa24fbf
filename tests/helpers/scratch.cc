/*
 * Gives a test a directory of its own and the means to fill it, read it back and compare what a
 * run left. While a ScratchDirectory lives, its directory is the working directory of the whole
 * process, so relative names passed to the file helpers resolve inside it. Objects that overlap
 * must therefore end in reverse order, as nested scopes do. Files are read and written in binary
 * mode, so CR LF reaches a comparison unaltered.
 */
#include "helpers/scratch.h"

#include <dirent.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace zelta::testing {

namespace {

const char kSharedMemory[] = "/dev/shm";

// The file system's type is checked as well as the access, since the path alone does not prove
// that memory lies behind it; making entries in a directory needs both write and search
// permission.
bool WritableMemoryFileSystem(const char* path) {
  struct statfs info;
  return statfs(path, &info) == 0 && info.f_type == TMPFS_MAGIC && access(path, W_OK | X_OK) == 0;
}

std::filesystem::path ScratchParent(ScratchOn on) {
  if (on == ScratchOn::kMemoryWhereThereIsOne && WritableMemoryFileSystem(kSharedMemory)) {
    return kSharedMemory;
  }
  return std::filesystem::temp_directory_path();
}

}  // namespace

ScratchDirectory::ScratchDirectory(ScratchOn on) {
  previous_ = std::filesystem::current_path().string();
  std::string pattern = (ScratchParent(on) / "zelta-test-XXXXXX").string();
  // mkdtemp writes the unique name over the six X's in place, so `pattern` holds the directory's
  // real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  std::filesystem::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
  // Errors go into `ignored` because an exception leaving a destructor would end the test program.
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  // Read-only files and directories left by a test must not stop the clean-up.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  // An empty file inserts no character, which sets the failbit of `bytes`; str() still gives ""
  // then.
  bytes << in.rdbuf();
  return bytes.str();
}

bool FileExists(const std::string& path) {
  struct stat info;
  // lstat does not follow a symbolic link, so a dangling link counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

std::map<std::string, std::string> DirectoryContents(const std::string& directory) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    std::string name = entry.path().filename().string();
    // A FIFO or a device would hold the read for ever, or give bytes without an end.
    if (entry.is_directory()) {
      contents[name] = "<dir>";
    } else if (entry.is_regular_file()) {
      contents[name] = ReadFile(entry.path().string());
    } else {
      contents[name] = "<special>";
    }
  }
  return contents;
}

std::string CrLf(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::vector<std::string> SplitCrLf(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  // "a\r\nb" gives "a" and "b<no line end>"; empty text gives no lines, and a lone CR or LF stays
  // inside its line.
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start) + "<no line end>");
  return lines;
}

std::vector<std::string> ScreenRows(const std::string& screen_text) {
  std::vector<std::string> rows;
  std::istringstream in(screen_text);
  std::string row;
  while (std::getline(in, row)) rows.push_back(row);
  return rows;
}

std::string ScreenRow(const std::string& screen_text, int row) {
  std::vector<std::string> rows = ScreenRows(screen_text);
  return row >= 1 && row <= static_cast<int>(rows.size()) ? rows[row - 1] : "";
}

std::string SmallListHeaderPattern(const std::string& list_name) {
  std::string name;
  for (char c : list_name) {
    // The name must match literally: NODELIST.123 becomes NODELIST\.123, whose dot matches only a
    // dot.
    if (std::string_view(".[]()*+?^$|{}\\").find(c) != std::string_view::npos) name += '\\';
    name += c;
  }
  return ";A " + name +
         " (0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])-[0-9]{4} "
         "([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]"
         " Do NOT Update this list! Compiled by ZELTA\\.\r\n";
}

}  // namespace zelta::testing
