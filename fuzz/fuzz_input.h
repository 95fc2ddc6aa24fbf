// What the fuzz targets share: a failed property ends the process, so the fuzzer keeps the input,
// and one input is cut at 0xFF bytes into the several files a run is given.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace zelta::fuzz {

inline void Check(bool condition) {
  if (!condition) std::abort();
}

// `input` cut at its first `count` - 1 0xFF bytes into `count` parts; the last part holds the
// rest, marks and all, and parts the input has no mark for are empty.
inline std::vector<std::string_view> SplitParts(std::string_view input, size_t count) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < count) {
    size_t mark = input.find('\xff');
    if (mark == std::string_view::npos) break;
    parts.push_back(input.substr(0, mark));
    input.remove_prefix(mark + 1);
  }
  parts.push_back(input);
  parts.resize(count);
  return parts;
}

}  // namespace zelta::fuzz
