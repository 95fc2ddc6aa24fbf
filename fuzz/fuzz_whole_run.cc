// A whole run in memory. The input is split at 0xFF bytes into the configuration, the selection
// file, the nodelist and its nodediff; configuration bytes pick directives from the real set so
// the run reaches the nodediff, include, pass and after-steps rather than stopping at unknown
// lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run_program.h"
#include "fuzz_input.h"
#include "helpers/in_process_run.h"
#include "helpers/memory_file_system.h"

namespace {

constexpr std::string_view kDirectives[] = {
    "APPLY DIFF",
    "INCLUDE",
    "MYNET",
    "KEEPHOST",
    "NOCOMMENTS",
    "EXCLUDE 1",
    "EXCLUDE 2",
    "EXCLUDE 6",
    "DELETE OLD",
    "RENAME",
    "SHELL ls",
    "keephost",
    "include",
    "SHELL",
    "SHELL ",
    "",
    "INCLUDE",
    "MYNET",
    // The binkd file beside the small list, and names it must not take.
    "BINKD BINKD.INC fidonet",
    "binkd nodelist.zlt fidonet",
    "BINKD NODELIST.123 fidonet",
    "BINKD",
};

// Each configuration byte is a directive, or (when it names none) the start of a literal line that
// runs to the next line end; operands for INCLUDE and MYNET come from the literal lines.
std::string ConfigurationFrom(std::string_view bytes) {
  std::string config;
  size_t at = 0;
  while (at < bytes.size()) {
    auto pick = static_cast<unsigned char>(bytes[at++]);
    if (pick < std::size(kDirectives)) {
      config.append(kDirectives[pick]).append("\r\n");
      continue;
    }
    size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    config.append(bytes.substr(at, end - at)).append("\r\n");
    at = end + 1;
  }
  return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts = zelta::fuzz::SplitParts(input, 4);
  zelta::testing::MemoryFileSystem fs;
  fs.files["ZELTA.CFG"] = ConfigurationFrom(parts[0]);
  fs.files["ZELTA.CTL"] = std::string(parts[1]);
  fs.files["NODELIST.123"] = std::string(parts[2]);
  fs.files["NODEDIFF.130"] = std::string(parts[3]);
  fs.files["POINTS.LST"] = std::string(parts[1]);

  zelta::testing::SilentView view;
  zelta::testing::FixedClock clock;
  zelta::testing::RecordingCommandRunner commands;
  zelta::ProgramRun run(fs, view, clock, commands);
  zelta::ProgramEnded ended = run.Run(zelta::ParseCommandTail("NODELIST.123"));

  if (fs.open_handles() != 0) std::abort();
  if (ended.signal_number != 0) std::abort();
  for (const auto& [name, bytes] : fs.files) {
    // Every file the run leaves has a name the operator knows; nothing temporary stays.
    if (name.find('~') != std::string::npos || name.starts_with(".")) std::abort();
  }
  return 0;
}
