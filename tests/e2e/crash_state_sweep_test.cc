// What a power loss at any call of a whole run can leave, and whether the next run mends it. A
// fault-free run is recorded on the crash recorder; every state it lists under each model must be
// one the operator can live with (the settings, the old list and the nodediffs untouched; each new
// list missing or complete, with whole include files as a reader sees it in the classic run and
// byte for byte as the nodediffs make it in an update; the small list last week's or this week's,
// and a binkd file last week's, or this week's once this week's small list has its name),
// and a run started on it must leave what a run without the crash leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "helpers/archives.h"
#include "helpers/crash_states.h"
#include "helpers/fault_sweep.h"
#include "helpers/in_process_run.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

const std::vector<std::string> kOldList = {
    ";A Sample list for Friday, December 17, 2026 -- Day number 351",
    "Zone,1,North_America,Anytown,Zone_Coordinator,1-555-555-0100,9600,CM",
    "Region,13,Eastern_Region,Harbor,Coordinator,1-555-555-0130,9600",
    ",130,Lighthouse,Harbor,Eve_Light,1-555-555-0131,2400",
    "Host,260,Hill_Net,Hilltop,Coordinator,1-555-555-0260,9600",
    ",1,Summit,Hilltop,Cara_Summit,1-555-555-0261,9600",
    ";E End of the list",
};
const char kNewHeader[] = ";A Sample list for Friday, December 24, 2026 -- Day number 358";
const std::string kNodeDiff =
    CrLf({kOldList[0], "D1", "A1", kNewHeader, "C4", "A1", ",2,Ridge_Line,Hilltop,Dan,2400", "C1"});
// The week after, found by its content alone: the update's catch-up applies it to the list the
// first one makes, in the same run.
const char kThirdHeader[] = ";A Sample list for Friday, December 31, 2026 -- Day number 365";
const std::string kSecondNodeDiff =
    CrLf({kNewHeader, "D1", "A1", kThirdHeader, "C6", "A1", ",3,Valley,Hilltop,Fay,9600"});
const std::string kPoints = CrLf({";S Local points of net 260", ",99,My_Point,Hilltop,Operator"});
const std::string kLastWeeksSmallList =
    FixedHeader("NODELIST.351") + CrLf({";S last week's small list"});

struct Scenario {
  const char* name;
  std::vector<std::string> directives;
  bool archived = false;  // the nodediff comes packed as NODEDIFF.Z58
  bool update = false;    // zelta --update NODELIST, two weeks behind
  bool recorded = false;  // and last week's update left its record and small list
  // With a BINKD line: the binkd file, which last week's run left.
  std::string binkd_file = "";
};

const Scenario kScenarios[] = {
    {"weekly job", {"APPLY DIFF", "INCLUDE", "POINTS.LST", "KEEPHOST", "SHELL echo updated"}},
    {"DELETE OLD and RENAME",
     {"APPLY DIFF", "INCLUDE", "POINTS.LST", "KEEPHOST", "DELETE OLD", "RENAME"}},
    {"archived nodediff", {"APPLY DIFF", "INCLUDE", "POINTS.LST", "KEEPHOST"}, true},
    {"update catch-up", {"INCLUDE", "POINTS.LST", "KEEPHOST", "SHELL echo updated"}, false, true},
    {"update catch-up after a recorded week",
     {"INCLUDE", "POINTS.LST", "KEEPHOST", "SHELL echo updated"},
     false,
     true,
     true},
    {"weekly job with a binkd file",
     {"APPLY DIFF", "INCLUDE", "POINTS.LST", "BINKD BINKD.INC fidonet", "SHELL echo updated"},
     false,
     false,
     false,
     "BINKD.INC"},
    // The week changes no node's IBN flag: the binkd file is kept as last week's run left it.
    {"update catch-up after a recorded week, with a binkd file",
     {"INCLUDE", "POINTS.LST", "BINKD BINKD.INC fidonet", "SHELL echo updated"},
     false,
     true,
     true,
     "BINKD.INC"},
};

constexpr char kRecord[] = ".NODELIST.RECORD";

Options Command(const Scenario& scenario) {
  if (!scenario.update) return ParseCommandTail("NODELIST.351");
  Options options;
  options.mode = Mode::kUpdate;
  options.update_name = "NODELIST";
  return options;
}

void WriteLastWeek(const std::vector<std::string>& directives) {
  WriteFile("ZELTA.CFG", CrLf(directives));
  WriteFile("ZELTA.CTL", CrLf({"REGION,13", "HOST,260,"}));
  WriteFile("NODELIST.351", CrLf(kOldList) + "\x1A");
  WriteFile("POINTS.LST", kPoints);
}

// What last week's update of the list left: its small list, its record and its binkd file.
struct LastWeek {
  std::string small_list = kLastWeeksSmallList;
  std::string record;  // none
  std::string binkd_file = CrLf({"# last week's binkd nodes"});
};

LastWeek RecordedLastWeek(const Scenario& scenario) {
  ScratchDirectory dir(kSweepScratch);
  WriteLastWeek(scenario.directives);
  InProcessRun zelta;
  // Last week the list was new.
  Options options = Command(scenario);
  options.max_age = 100000;
  EXPECT_EQ(zelta.program.Run(options).exit_status, 0) << zelta.ScreenText();
  std::map<std::string, std::string> left = DirectoryContents(dir.path());
  EXPECT_EQ(left.count(kRecord), 1u);
  return {left["NODELIST.ZLT"], left[kRecord],
          scenario.binkd_file.empty() ? "" : left[scenario.binkd_file]};
}

LastWeek LastWeekOf(const Scenario& scenario) {
  if (!scenario.recorded) return {};
  static std::map<std::string, LastWeek> recorded;
  auto found = recorded.find(scenario.name);
  if (found == recorded.end()) {
    found = recorded.emplace(scenario.name, RecordedLastWeek(scenario)).first;
  }
  return found->second;
}

void WriteWeek(const Scenario& scenario, const std::vector<std::string>& directives) {
  LastWeek last_week = LastWeekOf(scenario);
  WriteLastWeek(directives);
  if (scenario.archived) {
    WriteArchive("NODEDIFF.Z58", "zip", {{"NODEDIFF.358", kNodeDiff}});
  } else {
    WriteFile("NODEDIFF.358", kNodeDiff);
  }
  if (scenario.update) WriteFile("weekly.d65", kSecondNodeDiff);
  WriteFile("NODELIST.ZLT", last_week.small_list);
  if (!last_week.record.empty()) WriteFile(kRecord, last_week.record);
  if (!scenario.binkd_file.empty()) WriteFile(scenario.binkd_file, last_week.binkd_file);
}

std::map<std::string, std::string> RunWeek(const Scenario& scenario,
                                           const std::vector<std::string>& directives) {
  ScratchDirectory dir(kSweepScratch);
  WriteWeek(scenario, directives);
  InProcessRun zelta;
  EXPECT_EQ(zelta.program.Run(Command(scenario)).exit_status, 0) << zelta.ScreenText();
  return DirectoryContents(dir.path());
}

// The bytes a reader of a list sees: those before its first end mark.
std::string Readable(const std::string& bytes) { return bytes.substr(0, bytes.find('\x1A')); }

// The complete states of the week's files, from fault-free runs.
struct Known {
  std::map<std::string, std::string> fixed;  // the files no run changes
  // Each new list's complete states: in the classic run as a reader sees them, built and with the
  // include; in an update the list as the nodediff makes it, byte for byte, as nothing is ever
  // added to it.
  std::map<std::string, std::vector<std::string>> new_lists;
  bool whole_lists = false;
  std::string small_list;                   // this week's
  std::map<std::string, std::string> done;  // what the whole run leaves
  LastWeek last_week;
  std::string binkd_file;  // its name, with a BINKD line
};

std::map<std::string, std::string> Inputs(const Scenario& scenario) {
  ScratchDirectory dir(kSweepScratch);
  WriteWeek(scenario, scenario.directives);
  std::map<std::string, std::string> inputs = DirectoryContents(dir.path());
  inputs.erase("NODELIST.ZLT");
  inputs.erase(kRecord);
  if (!scenario.binkd_file.empty()) inputs.erase(scenario.binkd_file);
  return inputs;
}

Known KnownUpdateStates(const Scenario& scenario) {
  Known known;
  known.done = RunWeek(scenario, scenario.directives);
  for (const char* name : {"NODELIST.358", "NODELIST.365"}) {
    known.new_lists[name] = {known.done[name]};
  }
  known.whole_lists = true;
  known.small_list = known.done["NODELIST.ZLT"];
  // The catch-up made both lists, and the points are in the small list alone.
  EXPECT_TRUE(known.small_list.starts_with(FixedHeader("NODELIST.365")));
  EXPECT_NE(known.small_list.find("My_Point"), std::string::npos);
  for (const auto& [name, lists] : known.new_lists) {
    EXPECT_EQ(lists[0].find("My_Point"), std::string::npos) << name;
  }
  known.fixed = Inputs(scenario);
  return known;
}

Known KnownStates(const Scenario& scenario) {
  if (scenario.update) {
    Known known = KnownUpdateStates(scenario);
    known.last_week = LastWeekOf(scenario);
    known.binkd_file = scenario.binkd_file;
    return known;
  }
  Known known;
  known.binkd_file = scenario.binkd_file;
  std::vector<std::string> built_only = {"APPLY DIFF"};
  std::vector<std::string> without_after_steps;
  for (const std::string& directive : scenario.directives) {
    if (directive != "DELETE OLD" && directive != "RENAME") {
      without_after_steps.push_back(directive);
    }
  }
  std::vector<std::string>& new_lists = known.new_lists["NODELIST.358"];
  new_lists = {Readable(RunWeek(scenario, built_only)["NODELIST.358"])};
  std::map<std::string, std::string> included = RunWeek(scenario, without_after_steps);
  new_lists.push_back(Readable(included["NODELIST.358"]));
  known.small_list = included["NODELIST.ZLT"];
  known.done = RunWeek(scenario, scenario.directives);
  known.fixed = Inputs(scenario);
  return known;
}

bool Hidden(const std::string& name) {
  return name.starts_with(".") && name.find(".zelta-") != std::string::npos;
}

// What is wrong with a state, or "" when it is a complete one.
std::string Fault(const Known& known, const CrashState& state) {
  for (const auto& [name, bytes] : known.fixed) {
    auto found = state.find(name);
    if (found == state.end() || found->second != bytes) return name + " changed";
  }
  for (const auto& [name, bytes] : state) {
    if (known.fixed.count(name) != 0 || Hidden(name)) continue;
    auto new_list = known.new_lists.find(name);
    if (new_list != known.new_lists.end()) {
      std::string seen = known.whole_lists ? bytes : Readable(bytes);
      auto known_list = [&](const std::string& list) {
        return std::find(new_list->second.begin(), new_list->second.end(), list) !=
               new_list->second.end();
      };
      // Until an include is done, the list's last line feed stands as its end mark: a reader
      // still reads its lines, and nothing else.
      bool complete = known_list(seen) ||
                      (!known.whole_lists && seen.ends_with('\r') && known_list(seen + "\n"));
      if (complete || bytes == known.small_list) continue;
      if (seen.find('\0') != std::string::npos) return "NUL bytes as list data in " + name;
      return name + " holds " + std::to_string(bytes.size()) + " bytes of no known state";
    }
    if (name == "NODELIST.ZLT") {
      if (bytes == known.small_list || bytes == known.last_week.small_list) continue;
      return "NODELIST.ZLT holds " + std::to_string(bytes.size()) + " bytes of no known state";
    }
    // The binkd file is last week's, or this week's once this week's small list has its name.
    if (name == known.binkd_file) {
      if (bytes == known.last_week.binkd_file) continue;
      auto small_list = state.find("NODELIST.ZLT");
      if (bytes == known.done.at(name)) {
        if (small_list != state.end() && small_list->second == known.small_list) continue;
        return name + " holds this week's lines before NODELIST.ZLT holds this week's list";
      }
      return name + " holds " + std::to_string(bytes.size()) + " bytes of no known state";
    }
    // An update's record is there whole, as last week's run or the finished run leaves it, or not
    // at all.
    if (name == kRecord) {
      auto done = known.done.find(name);
      if (done != known.done.end() && bytes == done->second) continue;
      if (bytes == known.last_week.record) continue;
      return std::string(kRecord) + " holds " + std::to_string(bytes.size()) +
             " bytes of no known state";
    }
    return "left behind: " + name;
  }
  return "";
}

// "" when the directory holds what the fault-free run leaves, else the names that differ.
std::string Differences(const std::map<std::string, std::string>& left,
                        const std::map<std::string, std::string>& done) {
  std::string differences;
  for (const auto& [name, bytes] : done) {
    auto found = left.find(name);
    if (found == left.end()) {
      differences += " " + name + " missing";
    } else if (found->second != bytes) {
      differences += " " + name + " differs";
    }
  }
  for (const auto& [name, bytes] : left) {
    if (done.count(name) == 0) differences += " " + name + " left";
  }
  return differences.empty() ? "" : "the next run left other files:" + differences;
}

// The state written out and the week's run started on it: "" when it leaves what the fault-free
// run leaves. The files that stood before the run are older than those it wrote, so that an
// update takes a small list this week's run finished as up to date.
std::string Recovery(const Scenario& scenario, const Known& known, const CrashState& state) {
  ScratchDirectory dir(kSweepScratch);
  for (const auto& [name, bytes] : state) {
    WriteFile(name, bytes);
    if (known.fixed.count(name) != 0) {
      std::filesystem::last_write_time(
          name, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    }
  }
  InProcessRun zelta;
  ProgramEnded ended = zelta.program.Run(Command(scenario));
  if (ended.exit_status != 0) return "the next run ended with " + std::to_string(ended.exit_status);
  return Differences(DirectoryContents(dir.path()), known.done);
}

std::string Show(const CrashState& state) {
  std::string shown;
  for (const auto& [name, bytes] : state) {
    shown += " " + name + " (" + std::to_string(bytes.size()) + " bytes)";
  }
  return shown;
}

TEST(CrashStateSweep, EveryStateAPowerLossLeavesIsCompleteAndTheNextRunFinishesTheJob) {
  for (const Scenario& scenario : kScenarios) {
    const Known known = KnownStates(scenario);
    for (bool unnamed : {true, false}) {
      std::string name = std::string(scenario.name) + (unnamed ? "" : ", named temporary files");
      SCOPED_TRACE(name);
      ScratchDirectory dir(kSweepScratch);
      WriteWeek(scenario, scenario.directives);
      RunParts<CrashRecorder> zelta;
      if (!unnamed) zelta.fs.DisableUnnamedFiles();
      ASSERT_EQ(zelta.program.Run(Command(scenario)).exit_status, 0);
      ASSERT_EQ(DirectoryContents(dir.path()), known.done);
      for (CrashModel model : {CrashModel::kOrdered, CrashModel::kWeak}) {
        const std::map<CrashState, size_t>& states = zelta.fs.states(model);
        size_t unknown = 0;
        size_t not_mended = 0;
        for (const auto& [state, point] : states) {
          // An include's end mark is on the disk before any included byte, so not even a disk
          // that saves a file's length before its data leaves NUL bytes where lines are read.
          std::string fault = Fault(known, state);
          if (!fault.empty()) {
            ++unknown;
            ADD_FAILURE() << CrashModelName(model) << " model, after call " << point << ": "
                          << fault << ";" << Show(state);
          }
          std::string recovery = Recovery(scenario, known, state);
          if (!recovery.empty()) {
            ++not_mended;
            ADD_FAILURE() << CrashModelName(model) << " model, after call " << point << ": "
                          << recovery << ";" << Show(state);
          }
        }
        std::printf(
            "crash-state sweep, %s, %s model: %zu crash points (%zu where the disk may change), "
            "%zu distinct states, %zu unknown, %zu not mended by the next run\n",
            name.c_str(), CrashModelName(model), zelta.fs.crash_points(), zelta.fs.changes(),
            states.size(), unknown, not_mended);
      }
    }
  }
}

}  // namespace
}  // namespace zelta::testing
