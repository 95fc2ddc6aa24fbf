// A run that applies an archived nodediff, with the real archive library, on the file system in
// memory. The input is the old nodelist up to its first 0xFF byte, then the bytes of the archive
// NODEDIFF.Z30. Whatever the archive holds, the run ends with a code, the old nodelist and the
// archive stay as they were, no handle stays open and no unpacked file is left behind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run_program.h"
#include "fuzz_input.h"
#include "helpers/in_process_run.h"
#include "helpers/memory_file_system.h"

using zelta::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts = zelta::fuzz::SplitParts(input, 2);
  zelta::testing::MemoryFileSystem fs;
  fs.files["ZELTA.CFG"] = "APPLY DIFF\r\n";
  fs.files["ZELTA.CTL"] = "";
  fs.files["NODELIST.123"] = std::string(parts[0]);
  fs.files["NODEDIFF.Z30"] = std::string(parts[1]);
  const auto before = fs.files;

  zelta::testing::SilentView view;
  zelta::testing::FixedClock clock;
  zelta::testing::RecordingCommandRunner commands;
  zelta::ProgramRun run(fs, view, clock, commands);
  zelta::ProgramEnded ended = run.Run(zelta::ParseCommandTail("NODELIST.123"));

  Check(fs.open_handles() == 0);
  Check(ended.signal_number == 0);
  Check(fs.files.at("NODELIST.123") == before.at("NODELIST.123"));
  Check(fs.files.at("NODEDIFF.Z30") == before.at("NODEDIFF.Z30"));
  // A run that ends well has made the new nodelist.
  Check(ended.exit_status != 0 || fs.files.count("NODELIST.130") == 1);
  for (const auto& [name, bytes] : fs.files) Check(!name.starts_with("."));
  return 0;
}
