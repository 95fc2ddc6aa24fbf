// Host paths taken apart and put together as text, without asking the file system anything.
#pragma once

#include <string>
#include <string_view>

namespace zelta {

// The directory part of `path` ("." when there is none) and its last component.
std::string DirectoryOf(const std::string& path);
std::string LastComponent(std::string_view path);

// `name` in `directory`. The current directory, given as "" or as DirectoryOf gives it ("."), adds
// nothing: a file found in "." is named as the operator would name it.
std::string PathIn(const std::string& directory, const std::string& name);

}  // namespace zelta
