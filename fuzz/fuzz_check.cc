// zelta --check on the file system in memory. The input is split at 0xFF bytes into a file name
// and the files NAMED, LIST and DIFF (a list and what may be its nodediff); the check is given
// the name, LIST, DIFF and the name once more. Whatever they hold, it writes nothing, closes every
// handle, reports one line per name with no control byte in it, and ends with 0, 1 or a code.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/check_lists.h"
#include "fuzz_input.h"
#include "helpers/memory_file_system.h"

using zelta::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string_view> parts =
      zelta::fuzz::SplitParts(std::string_view(reinterpret_cast<const char*>(data), size), 4);
  zelta::testing::MemoryFileSystem fs;
  fs.files["NAMED"] = parts[1];
  fs.files["LIST"] = parts[2];
  fs.files["DIFF"] = parts[3];
  const auto before = fs.files;
  const std::vector<std::string> names = {std::string(parts[0]), "LIST", "DIFF",
                                          std::string(parts[0])};

  std::ostringstream out;
  int status = zelta::CheckLists(fs, names, out);

  Check(fs.files == before);
  Check(fs.open_handles() == 0);
  Check(status >= 0 && status <= 76);
  std::string report = out.str();
  size_t lines = 0;
  for (char byte : report) {
    auto value = static_cast<unsigned char>(byte);
    if (byte == '\n') ++lines;
    Check(byte == '\n' || (value >= 0x20 && value != 0x7F));
  }
  Check(lines == names.size() && report.ends_with('\n'));
  // Nor a C1 control written in UTF-8.
  for (size_t at = 0; at + 1 < report.size(); ++at) {
    auto next = static_cast<unsigned char>(report[at + 1]);
    Check(!(report[at] == '\xc2' && next >= 0x80 && next <= 0x9f));
  }
  return 0;
}
