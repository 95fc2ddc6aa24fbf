// A whole --update NODELIST in memory: the search for the newest list and the catch-up by every
// nodediff that fits. The directory holds a dated tiny list NODELIST.352 and one to four files cut
// from the input at 0xFF bytes. Each file's first byte picks its name from a few that look like a
// network's deliveries, and says whether the file starts with the list's first line, so that most
// inputs fit the list and reach the build. Whatever the files hold, the run ends, leaves no handle
// open, and never builds more lists than the date can move forward.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run_program.h"
#include "files/archive_member.h"
#include "fuzz_input.h"
#include "helpers/in_process_run.h"
#include "helpers/memory_file_system.h"
#include "helpers/tiny_list.h"
#include "nodelist/list_date.h"

using zelta::fuzz::Check;

namespace {

constexpr std::string_view kNames[] = {
    "NODEDIFF.359", "NODEDIFF.Z59", "NODELIST.359", "NODEDIFF.366",
    "NODEDIFF.001", "weekly.txt",   "NODELIST.Z59", "nodediff.004",
};

// The days after the list's 18 December 2026 up to tomorrow of the fixed clock, 4 January 2027:
// every list the update builds states one of them, each a later one than the list before.
constexpr int64_t kDaysTheDateCanMove = 17;

// NODELIST and three digits.
bool NamedLikeList(const std::string& name) {
  return name.size() == 12 && name.starts_with("NODELIST.") &&
         std::all_of(name.begin() + 9, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string FirstLineOf(const std::string& bytes) { return bytes.substr(0, bytes.find("\r\n")); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts = zelta::fuzz::SplitParts(input, 4);
  size_t given = 1 + std::min<size_t>(3, std::count(input.begin(), input.end(), '\xff'));
  const std::string list = zelta::testing::TinyList("December 18, 2026", 352);

  zelta::testing::MemoryFileSystem fs;
  fs.files["ZELTA.CFG"] = "NOCOMMENTS\r\n";
  fs.files["ZELTA.CTL"] = "REGION,13\r\n";
  fs.files["NODELIST.352"] = list;
  // A file that may hold several nodediffs can give a step each; a plain file fits one list's
  // first line only, and so is applied once at most.
  int64_t steps_the_files_allow = 0;
  for (size_t i = 0; i < given; ++i) {
    std::string_view part = parts[i];
    auto pick = part.empty() ? 0 : static_cast<unsigned char>(part[0]);
    if (!part.empty()) part.remove_prefix(1);
    std::string bytes = (pick & 8) ? FirstLineOf(list) + "\r\n" : "";
    bytes.append(part);
    steps_the_files_allow += zelta::LooksLikeArchive(bytes) ? kDaysTheDateCanMove : 1;
    fs.files[std::string(kNames[pick % std::size(kNames)])] = std::move(bytes);
  }
  const std::map<std::string, std::string> before = fs.files;

  zelta::testing::SilentView view;
  zelta::testing::FixedClock clock;
  zelta::testing::RecordingCommandRunner commands;
  zelta::ProgramRun run(fs, view, clock, commands);
  zelta::Options options;
  options.mode = zelta::Mode::kUpdate;
  options.update_name = "NODELIST";
  options.max_age = 100000;
  zelta::ProgramEnded ended = run.Run(options);

  Check(fs.open_handles() == 0);
  Check(ended.signal_number == 0);
  // A built list never takes the name of the list it was made from.
  Check(fs.files.at("NODELIST.352") == list);
  const int64_t from = zelta::DayCount(zelta::ListDate{2026, 12, 18});
  std::set<int64_t> days;
  for (const auto& [name, bytes] : fs.files) {
    Check(name.find('~') == std::string::npos);
    if (!NamedLikeList(name) || before.count(name) != 0) continue;
    // A list the update made: dated after the one it started from, no later than tomorrow, and
    // on a day no other list it made states.
    std::optional<zelta::ListDate> date = zelta::StatedDate(FirstLineOf(bytes));
    Check(date.has_value());
    int64_t day = zelta::DayCount(*date);
    Check(day > from && day <= from + kDaysTheDateCanMove);
    Check(days.insert(day).second);
  }
  Check(static_cast<int64_t>(days.size()) <= std::min(steps_the_files_allow, kDaysTheDateCanMove));
  return 0;
}
