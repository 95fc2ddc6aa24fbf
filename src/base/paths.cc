/*
 * Both cuts fall at the last slash, so joining DirectoryOf and LastComponent of a path with PathIn
 * names the same file again.
 */
#include "base/paths.h"

namespace zelta {

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/name" the cut would be empty, which PathIn takes for the current directory.
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LastComponent(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string PathIn(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory == ".") return name;
  if (directory.ends_with('/')) return directory + name;
  return directory + "/" + name;
}

}  // namespace zelta
