// zelta --check on the file system in memory. The input is split at 0xFF bytes into the files a
// node's directory holds, ZELTA.CFG, ZELTA.CTL, the include file POINTS.LST, the list NODELIST.123
// and its nodediff NODEDIFF.130, and one more name; the check is given the settings, the list, the
// nodediff and that name, so that the settings it reads are the ones generated, and a ZELTA.CFG
// that includes POINTS.LST has it read after the list when ZELTA.CTL is matched. Whatever they
// hold, it writes nothing, closes every handle, reports at least one line per list named, each line
// beginning with a file's name and holding no control byte, and ends with 0, 1 or a code.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/code_page.h"
#include "driver/check_lists.h"
#include "fuzz_input.h"
#include "helpers/memory_file_system.h"

using zelta::fuzz::Check;

namespace {

const char* const kFiles[] = {"ZELTA.CFG", "ZELTA.CTL", "POINTS.LST", "NODELIST.123",
                              "NODEDIFF.130"};

bool StartsWithAName(std::string_view line, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (line.starts_with(zelta::WithVisibleControls(name))) return true;
  }
  for (const char* file : kFiles) {
    if (line.starts_with(file)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string_view> parts =
      zelta::fuzz::SplitParts(std::string_view(reinterpret_cast<const char*>(data), size), 6);
  zelta::testing::MemoryFileSystem fs;
  for (size_t i = 0; i < std::size(kFiles); ++i) fs.files[kFiles[i]] = parts[i];
  const auto before = fs.files;
  const std::vector<std::string> names = {"ZELTA.CFG", "ZELTA.CTL", "NODELIST.123", "NODEDIFF.130",
                                          std::string(parts[5])};

  std::ostringstream out;
  int status = zelta::CheckLists(fs, names, out);

  Check(fs.files == before);
  Check(fs.open_handles() == 0);
  Check(status >= 0 && status <= 76);
  std::string report = out.str();
  Check(report.empty() || report.ends_with('\n'));
  for (char byte : report) {
    auto value = static_cast<unsigned char>(byte);
    Check(byte == '\n' || (value >= 0x20 && value != 0x7F));
  }
  // Nor a C1 control written in UTF-8.
  for (size_t at = 0; at + 1 < report.size(); ++at) {
    auto next = static_cast<unsigned char>(report[at + 1]);
    Check(!(report[at] == '\xc2' && next >= 0x80 && next <= 0x9f));
  }
  size_t lines = 0;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line); ++lines) Check(StartsWithAName(line, names));
  // The list and the nodediff give one line each at least.
  Check(lines >= 2);
  return 0;
}
