// Whole runs with a fault on every file-system call in turn. A fault-free run of each scenario
// gives the calls; then each call is failed once, for good, with a full disk and with a refusal,
// and has a termination and a break arrive while it is made, each time in a fresh directory. Every
// run must end as the error trap or the signal says, leave the operator's files whole and leave
// nothing open.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/crc16.h"
#include "base/digest.h"
#include "base/paths.h"
#include "base/run_error.h"
#include "driver/command_line.h"
#include "driver/update_run.h"
#include "helpers/fault_sweep.h"
#include "helpers/in_process_run.h"
#include "helpers/scratch.h"
#include "host/signals.h"
#include "nodelist/list_crc.h"
#include "nodelist/small_list.h"

namespace zelta::testing {
namespace {

const char kComplete[] = "Processing Complete. No Errors.";
const char kRetryHeader[] = "A hard controller error was detected. ZELTA will make 3 retries.";
const char kRetryPrefix[] = "Retry # ";
const std::string kFileLinePrefix = "File: ";
constexpr int kRetries = 3;

// Keeps the console's output as lines, in the order they were printed: a line goes on while the
// cursor moves on along its row, and any other move starts the next one. The final screen is not
// enough: messages stand where the cursor is, and a later one may cover a retry line.
class PrintedLinesView : public SilentView {
 public:
  void Update(const Screen& screen, const DirtyRows&) override {
    std::string left;
    for (int c = 1; c < screen.column; ++c) {
      left.push_back(static_cast<char>(screen.Cell(screen.row, c)));
    }
    bool goes_on = !lines.empty() && screen.row == row_ && screen.column > column_ &&
                   left.starts_with(lines.back());
    if (goes_on) {
      lines.back() = left;
    } else {
      lines.push_back(left);
    }
    row_ = screen.row;
    column_ = screen.column;
  }
  std::vector<std::string> lines;

 private:
  int row_ = 0;
  int column_ = 0;
};

// The in-process run with a view that keeps what was printed.
using SweepRun = RunParts<FaultFileSystem, RecordingCommandRunner, PrintedLinesView>;

// A small network of two zones, made up.
const std::vector<std::string> kNodelist = {
    /*  0 */ ";A Sample list for Friday, December 17, 2026 -- Day number 351",
    /*  1 */ ";S Every entry is made up.",
    /*  2 */ "Zone,1,North_America,Anytown,Zone_Coordinator,1-555-555-0100,9600,CM",
    /*  3 */ ",2,Gateway_One,Anytown,Gate_Keeper,1-555-555-0101,9600",
    /*  4 */ "Region,10,Western_Region,Seaside,Coordinator,1-555-555-0110,9600",
    /*  5 */ ",100,Lone_Star,Seaside,Indie_Sysop,1-555-555-0111,2400",
    /*  6 */ "Host,102,Seaside_Net,Seaside,Coordinator,1-555-555-0120,9600",
    /*  7 */ ",1,Harbour,Seaside,Ann_Harbour,1-555-555-0121,9600",
    /*  8 */ "Host,260,Hill_Net,Hilltop,Coordinator,1-555-555-0260,9600",
    /*  9 */ ",1,Summit,Hilltop,Cara_Summit,1-555-555-0261,9600",
    /* 10 */ "Region,13,Eastern_Region,Harbor,Coordinator,1-555-555-0130,9600",
    /* 11 */ ",130,Lighthouse,Harbor,Eve_Light,1-555-555-0131,2400",
    /* 12 */ "Host,109,Harbor_Net,Harbor,Coordinator,1-555-555-0109,9600",
    /* 13 */ ",1,Dockside,Harbor,Fay_Dock,1-555-555-0119,9600",
    /* 14 */ "Zone,2,Europe,Somewhere,Zone_Coordinator,49-555-0200,9600",
    /* 15 */ "Region,20,Northern_Region,Fjordby,Coordinator,47-555-0202,9600",
    /* 16 */ ",201,Fjord_Indie,Fjordby,Hal_Fjord,47-555-0203,2400",
    /* 17 */ "Host,2001,Fjord_Net,Fjordby,Coordinator,47-555-0204,9600",
    /* 18 */ ",1,Snow_BBS,Fjordby,Ida_Snow,47-555-0205,2400",
    /* 19 */ ";E End of the list",
};
const char kNewHeader[] = ";A Sample list for Friday, December 24, 2026 -- Day number 358";
const char kNewNode[] = ",2,Ridge_Line,Hilltop,Dan_Ridge,1-555-555-0262,2400";

// The nodediff takes the first line and ",1,Summit" out and puts the new header and ",2,Ridge_Line"
// in; the lines no command uses end the new list.
std::string NodeDiff() {
  return CrLf({kNodelist[0], "D1", "A1", kNewHeader, "C8", "D1", "A1", kNewNode});
}

std::vector<std::string> NewLinesAfterTheHeader() {
  std::vector<std::string> lines(kNodelist.begin() + 1, kNodelist.begin() + 9);
  lines.push_back(kNewNode);
  lines.insert(lines.end(), kNodelist.begin() + 10, kNodelist.end());
  return lines;
}

std::string NewNodelist(const std::string& header = kNewHeader) {
  std::vector<std::string> lines = {header};
  for (const std::string& line : NewLinesAfterTheHeader()) lines.push_back(line);
  return CrLf(lines);
}

// The new header as a real nodediff writes it: with the CRC of the lines after it.
std::string NewHeaderWithCrc() {
  Crc16 crc;
  crc.Add(CrLf(NewLinesAfterTheHeader()));
  return std::string(kNewHeader) + " : " + FiveDigits(crc.value());
}

// The same change with the CRC stated, and a last command that takes the old list's remaining
// lines: the build checks the CRC as it writes, and nothing is left over.
std::string NodeDiffWithCrc() {
  return CrLf({kNodelist[0], "D1", "A1", NewHeaderWithCrc(), "C8", "D1", "A1", kNewNode, "C10"});
}

// As distributed: the list ends with an end mark.
std::string DistributedNodelist() { return CrLf(kNodelist) + "\x1A"; }

const std::string kPoints = CrLf({";S Local points of net 260", ",99,My_Point,Hilltop,Operator"});
const std::string kExtra = CrLf({";S Local additions", ",3,Valley_View,Hilltop,Jo_Valley"});

struct Scenario {
  const char* name = "";
  std::string command_tail = "NODELIST.351";
  std::map<std::string, std::string> files;
  // The nodelist the run works on: the new one a nodediff makes, else the one on the command line.
  std::string working_nodelist;
  bool made_by_nodediff = false;
  // Its bytes once complete, before an include file is appended.
  std::string working_bytes;
  // What each include file appends to it, in order; the end mark it had follows them.
  std::vector<std::string> includes;
  // DELETE OLD and RENAME: the small list ends under the working nodelist's name.
  bool small_list_takes_its_name = false;
  std::string small_list = "NODELIST.ZLT";
  // With a BINKD line: the file it names, which holds last week's lines until the run names the
  // new one.
  std::string binkd_file;
};

std::vector<Scenario> Scenarios() {
  Scenario weekly;
  weekly.name = "weekly cycle";
  weekly.files = {
      {"ZELTA.CFG", CrLf({"APPLY DIFF", "INCLUDE", "POINTS.LST", "INCLUDE", "EXTRA.LST", "KEEPHOST",
                          "DELETE OLD", "RENAME", "SHELL echo Nodelist updated"})},
      {"ZELTA.CTL", CrLf({"REGION,13", "HOST,260,"})},
      {"NODELIST.351", DistributedNodelist()},
      {"NODEDIFF.358", NodeDiff()},
      {"POINTS.LST", kPoints},
      {"EXTRA.LST", kExtra},
  };
  weekly.working_nodelist = "NODELIST.358";
  weekly.made_by_nodediff = true;
  weekly.working_bytes = NewNodelist();
  weekly.includes = {kPoints, kExtra};
  weekly.small_list_takes_its_name = true;

  Scenario my_net;
  my_net.name = "MYNET run";
  my_net.files = {
      {"ZELTA.CFG", CrLf({"INCLUDE", "POINTS.LST", "MYNET", "260"})},
      {"NODELIST.351", DistributedNodelist()},
      {"POINTS.LST", kPoints},
  };
  my_net.working_nodelist = "NODELIST.351";
  my_net.working_bytes = DistributedNodelist();
  my_net.includes = {kPoints};

  Scenario plain;
  plain.name = "plain pass";
  plain.files = {
      {"ZELTA.CFG", CrLf({"NOCOMMENTS", "EXCLUDE 2"})},
      {"ZELTA.CTL", CrLf({"REGION,10", "HOST,109,"})},
      {"NODELIST.351", DistributedNodelist()},
  };
  plain.working_nodelist = "NODELIST.351";
  plain.working_bytes = DistributedNodelist();
  // Last week's small list keeps its name until this week's is complete.
  plain.files["NODELIST.ZLT"] = CrLf({";A last week's small list"});

  // An operator without nodediffs: the list named on the command line is appended to, deleted and
  // replaced by the small list.
  Scenario in_place;
  in_place.name = "cycle without a nodediff";
  in_place.files = {
      {"ZELTA.CFG", CrLf({"INCLUDE", "POINTS.LST", "KEEPHOST", "DELETE OLD", "RENAME"})},
      {"ZELTA.CTL", CrLf({"HOST,260,"})},
      {"NODELIST.351", DistributedNodelist()},
      {"POINTS.LST", kPoints},
  };
  in_place.working_nodelist = "NODELIST.351";
  in_place.working_bytes = DistributedNodelist();
  in_place.includes = {kPoints};
  in_place.small_list_takes_its_name = true;

  // The same week run again, as after a run that ended early: the new nodelist's name is taken.
  Scenario again = weekly;
  again.name = "weekly cycle run again";
  again.files["NODELIST.358"] = CrLf({";A an earlier run's list"});

  Scenario checked = weekly;
  checked.name = "weekly cycle, CRC stated";
  checked.files["NODEDIFF.358"] = NodeDiffWithCrc();
  checked.working_bytes = NewNodelist(NewHeaderWithCrc());

  // A binkd file beside the small list, last week's in its place: a node of the selected net
  // calls over binkp.
  Scenario binkd = plain;
  binkd.name = "plain pass with a binkd file";
  binkd.files["ZELTA.CFG"] = CrLf({"NOCOMMENTS", "EXCLUDE 2", "BINKD BINKD.INC fidonet"});
  std::vector<std::string> with_ibn = kNodelist;
  with_ibn[13] += ",IBN,INA:dockside.example.org";
  binkd.files["NODELIST.351"] = CrLf(with_ibn) + "\x1A";
  binkd.working_bytes = binkd.files["NODELIST.351"];
  binkd.binkd_file = "BINKD.INC";
  binkd.files["BINKD.INC"] = CrLf({"# last week's binkd nodes"});

  return {weekly, again, checked, my_net, plain, in_place, binkd};
}

// What a run did, as far as the operator or the next run can see it.
struct Outcome {
  std::optional<ProgramEnded> ended;
  std::string escaped;  // an exception that got out of the run
  std::vector<RecordedCall> calls;
  std::vector<std::string> printed;
  std::vector<std::string> screen_rows;
  int cursor_row = 0;
  int retry_count = 0;
  size_t faults_injected = 0;
  size_t open_handles = 0;
  size_t descriptors_before = 0;
  size_t descriptors_after = 0;
  std::vector<StartedCommand> commands;
  std::map<std::string, std::string> files;
};

size_t OpenDescriptors() {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    static_cast<void>(entry);
    ++count;
  }
  return count;
}

// One run of the scenario in the current directory, with the step's fault or, without a step,
// none.
Outcome RunScenario(const Scenario& scenario, const SweepStep* step) {
  for (const auto& [name, bytes] : scenario.files) WriteFile(name, bytes);
  Outcome outcome;
  {
    SweepRun zelta;
    if (step != nullptr) step->Arm(zelta.fs);
    outcome.descriptors_before = OpenDescriptors();
    try {
      outcome.ended = zelta.Run(scenario.command_tail);
    } catch (const std::exception& error) {
      outcome.escaped = error.what();
    } catch (...) {
      outcome.escaped = "an exception of unknown type";
    }
    outcome.descriptors_after = OpenDescriptors();
    outcome.calls = zelta.fs.calls();
    outcome.printed = zelta.view.lines;
    outcome.screen_rows = ScreenRows(ScreenAsText(zelta.console.screen()));
    outcome.cursor_row = zelta.console.screen().row;
    outcome.retry_count = zelta.program.retry_count();
    outcome.faults_injected = zelta.fs.faults_injected();
    outcome.open_handles = zelta.fs.open_handles();
    outcome.commands = zelta.commands.started;
    ClearPendingSignal();
  }
  outcome.files = DirectoryContents(std::filesystem::current_path().string());
  return outcome;
}

std::string Describe(const RecordedCall& call) { return call.operation + " " + call.path; }

bool SameCall(const RecordedCall& a, const RecordedCall& b) {
  return a.operation == b.operation && a.path == b.path;
}

// "" when the two sequences are equal, else where they first part.
std::string CallDifference(const std::vector<RecordedCall>& got,
                           const std::vector<RecordedCall>& wanted) {
  for (size_t i = 0; i < std::max(got.size(), wanted.size()); ++i) {
    bool both = i < got.size() && i < wanted.size();
    if (both && SameCall(got[i], wanted[i])) continue;
    return "call " + std::to_string(i) + " is " + (i < got.size() ? Describe(got[i]) : "missing") +
           ", wanted " + (i < wanted.size() ? Describe(wanted[i]) : "none");
  }
  return "";
}

// The calls from `from` on without the name look-ups ("kind", "list") among them.
std::vector<RecordedCall> WithoutLookUpsFrom(std::vector<RecordedCall> calls, size_t from) {
  auto look_up = [](const RecordedCall& call) {
    return call.operation == "kind" || call.operation == "list";
  };
  calls.erase(
      std::remove_if(calls.begin() + static_cast<std::ptrdiff_t>(from), calls.end(), look_up),
      calls.end());
  return calls;
}

bool SameCommands(const std::vector<StartedCommand>& a, const std::vector<StartedCommand>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].program != b[i].program || a[i].arguments != b[i].arguments) return false;
  }
  return true;
}

bool AnyLineStartsWith(const std::vector<std::string>& lines, std::string_view text) {
  for (const std::string& line : lines) {
    if (line.starts_with(text)) return true;
  }
  return false;
}

std::vector<std::string> RetryLines(const Outcome& outcome) {
  std::vector<std::string> retries;
  for (const std::string& line : outcome.printed) {
    if (line.starts_with(kRetryPrefix)) retries.push_back(line);
  }
  return retries;
}

std::string RetryLine(int number) { return kRetryPrefix + NumberText(number) + " "; }

// The lines the trap prints last for `code`, each as printed with its trailing blank, after a
// fourth retry or without one. No fault here makes a file go missing, so the advice for 53 never
// ends these runs.
std::vector<std::string> TrapLines(int code, bool after_retries) {
  std::vector<std::string> lines;
  if (after_retries) lines = {RetryLine(kRetries + 1), ""};
  lines.push_back("An untrapped error has been encountered. Please report the");
  lines.push_back("circumstances so that it may be fixed. Err#=" + NumberText(code) + " ");
  return lines;
}

// What the system says, in the C locale, of the errno that the sweep's faults give each code.
const char* SystemReason(int code) {
  switch (code) {
    case kDiskMediaError:
      return "Input/output error";
    case kDiskFull:
      return "No space left on device";
    case kAccessDenied:
      return "Permission denied";
    default:
      return "?";
  }
}

std::string Strip(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string CutEndMarks(std::string bytes) {
  while (!bytes.empty() && bytes.back() == kEndMark) bytes.pop_back();
  return bytes;
}

// The working nodelist with its first `count` include files appended; an end mark it had follows
// them.
std::string WithIncludes(const Scenario& scenario, size_t count) {
  if (count == 0) return scenario.working_bytes;
  std::string bytes = CutEndMarks(scenario.working_bytes);
  bool end_mark = bytes.size() < scenario.working_bytes.size();
  for (size_t i = 0; i < count; ++i) bytes += scenario.includes[i];
  if (end_mark) bytes += kEndMark;
  return bytes;
}

struct Totals {
  size_t runs = 0;
  size_t calls_swept = 0;
  size_t calls_made = 0;
  size_t faults_injected = 0;
  size_t invariants = 0;
  size_t failures = 0;
  std::map<std::string, size_t> outcomes;
};

// Reports at most this many failures in full; the rest are only counted.
constexpr size_t kFailuresShown = 40;

class Sweep {
 public:
  Sweep(const Scenario& scenario, Totals& totals) : scenario_(scenario), totals_(totals) {}

  void Run() {
    if (!RecordCleanRun()) return;
    totals_.calls_swept += clean_.calls.size();
    // One-off faults first: they tell which closes the run lets go unreported, and a refused close
    // must then go the same way.
    FaultSweep(clean_.calls,
               {FaultKind::kMediaErrorOnce, FaultKind::kMediaErrorPersistent, FaultKind::kDiskFull,
                FaultKind::kAccessRefused, FaultKind::kTermination, FaultKind::kBreak})
        .Run([this](const SweepStep& step) { FaultOneCall(step); });
  }

 private:
  void Expect(bool ok, const std::string& what) {
    ++totals_.invariants;
    if (ok) return;
    if (++totals_.failures <= kFailuresShown) ADD_FAILURE() << context_ << what;
  }

  Outcome Count(Outcome outcome) {
    ++totals_.runs;
    totals_.calls_made += outcome.calls.size();
    totals_.faults_injected += outcome.faults_injected;
    return outcome;
  }

  bool RecordCleanRun() {
    context_ = std::string(scenario_.name) + ", fault-free: ";
    {
      ScratchDirectory dir(kSweepScratch);
      clean_ = Count(RunScenario(scenario_, nullptr));
    }
    Expect(clean_.escaped.empty(), "escaped: " + clean_.escaped);
    if (!clean_.ended) return false;
    size_t failures_before = totals_.failures;
    Expect(clean_.ended->exit_status == 0 && clean_.retry_count == 0,
           "ended with " + std::to_string(clean_.ended->exit_status));
    Expect(AnyLineStartsWith(clean_.printed, kComplete), "no completion message");
    ExpectNothingOpen(clean_);
    // The small list under its own name, or renamed over the working nodelist.
    std::string holder =
        scenario_.small_list_takes_its_name ? scenario_.working_nodelist : scenario_.small_list;
    complete_small_list_ = clean_.files[holder];
    Expect(complete_small_list_.starts_with(FixedHeader(scenario_.working_nodelist)),
           "no small list under " + holder);
    if (!scenario_.small_list_takes_its_name) {
      Expect(clean_.files[scenario_.working_nodelist] ==
                 WithIncludes(scenario_, scenario_.includes.size()),
             "the include files were not appended as they should");
    }
    if (!scenario_.binkd_file.empty()) {
      complete_binkd_file_ = clean_.files[scenario_.binkd_file];
      Expect(complete_binkd_file_.find("node 1:109/1@fidonet dockside.example.org:24554 -") !=
                 std::string::npos,
             "no binkd file under " + scenario_.binkd_file);
    }
    ExpectFilesWhole(clean_, FaultKind::kNone);
    FindRenameStep();
    return totals_.failures == failures_before;
  }

  // RENAME looks up the small list's name and then the target's among the directory's names before
  // it renames: the lookups right before the rename are its own.
  void FindRenameStep() {
    const std::vector<RecordedCall>& calls = clean_.calls;
    rename_ = 0;
    while (rename_ < calls.size() && calls[rename_].operation != "rename") ++rename_;
    rename_begin_ = rename_;
    if (rename_ == calls.size()) return;
    while (rename_begin_ > 0 && (calls[rename_begin_ - 1].operation == "kind" ||
                                 calls[rename_begin_ - 1].operation == "list")) {
      --rename_begin_;
    }
  }

  bool InRenameStep(size_t index) const {
    return rename_ < clean_.calls.size() && index >= rename_begin_ && index <= rename_;
  }

  void Tally(const std::string& outcome) { ++totals_.outcomes[outcome]; }

  void FaultOneCall(const SweepStep& step) {
    size_t index = step.index;
    FaultKind kind = step.fault.kind;
    context_ = std::string(scenario_.name) + ", call " + std::to_string(index) + " (" +
               Describe(step.call) + "), " + step.fault.name + ": ";
    Outcome outcome = Count(RunScenario(scenario_, &step));
    // The directories are locked before any file is opened. A failure to lock one lets the run
    // go on without its lock; one while the locked directories are cleaned up names no file.
    bool before_files = index < FirstOpen();
    locking_ =
        before_files && (step.call.operation == "identify-path" || step.call.operation == "lock");
    on_directories_ = before_files && !locking_;
    Expect(outcome.escaped.empty(), "escaped from the run: " + outcome.escaped);
    if (!outcome.ended) return;
    if (kind != FaultKind::kTermination && kind != FaultKind::kBreak) {
      Expect(outcome.ended->signal_number == 0, "ended by a signal");
    }
    ExpectEnding(outcome, index, kind);
    ExpectFilesWhole(outcome, kind);
    ExpectNothingOpen(outcome);
  }

  void ExpectEnding(const Outcome& outcome, size_t index, FaultKind kind) {
    const RecordedCall& call = clean_.calls[index];
    bool completed = outcome.ended->exit_status == 0;
    if (locking_ && (kind == FaultKind::kMediaErrorOnce || kind == FaultKind::kAccessRefused)) {
      return ExpectWentOnUnlocked(outcome);
    }
    switch (kind) {
      case FaultKind::kMediaErrorOnce:
        if (completed && outcome.retry_count == 0) {
          // A close made by CloseAll lets every failure go: the channel is closed either way and
          // the run has nothing to retry.
          Tally("close let go");
          Expect(call.operation == "close", "the fault went unanswered");
          ExpectLikeClean(outcome, clean_.calls);
          swallowed_closes_.insert(index);
        } else if (!MadeAgainAfterAFault(call)) {
          // A failed sync or close of a written file may have lost data: the run ends at once.
          ExpectTrapEnd(outcome, kDiskMediaError, FileOfCall(call));
          Expect(outcome.retry_count == 0, "a lost write was retried");
        } else {
          ExpectOneRetry(outcome, index);
        }
        return;
      case FaultKind::kMediaErrorPersistent:
        if (completed) {
          // Late in the run fewer than four calls may be left to fail, and closes made by CloseAll
          // let their failures go: the trap is then never asked a fourth time.
          Tally("persistent fault absorbed");
          bool only_closes = std::all_of(
              outcome.calls.begin() + static_cast<std::ptrdiff_t>(index), outcome.calls.end(),
              [](const RecordedCall& faulted) { return faulted.operation == "close"; });
          Expect(only_closes, "completed although a call other than a close failed");
          Expect(outcome.faults_injected <= kRetries,
                 "completed after " + std::to_string(outcome.faults_injected) + " faults");
          Expect(outcome.retry_count <= kRetries, "completed after a fourth retry");
          ExpectSameResults(outcome);
        } else {
          // The fourth fault may fall on any later call, so its file is one of the run's.
          ExpectTrapEnd(outcome, kDiskMediaError, "");
          // The fourth retry ends the run, or a call that is never made again does before it.
          bool lost_write = std::any_of(
              outcome.calls.begin() + static_cast<std::ptrdiff_t>(index), outcome.calls.end(),
              [](const RecordedCall& faulted) { return !MadeAgainAfterAFault(faulted); });
          Expect(outcome.retry_count == kRetries + 1 || lost_write,
                 "retries counted: " + std::to_string(outcome.retry_count));
        }
        return;
      case FaultKind::kDiskFull:
        if (call.operation != "write") {
          // A full disk refuses only writes.
          Tally("disk full on no write");
          Expect(outcome.faults_injected == 0, "a fault was injected");
          ExpectLikeClean(outcome, clean_.calls);
        } else {
          ExpectTrapEnd(outcome, kDiskFull, FileOfCall(call));
        }
        return;
      case FaultKind::kAccessRefused:
        if (swallowed_closes_.count(index) != 0) {
          // The same close that let a media error go lets a refusal go.
          Tally("close let go");
          ExpectLikeClean(outcome, clean_.calls);
        } else if (InRenameStep(index)) {
          ExpectRefusedRename(outcome, index);
        } else {
          ExpectTrapEnd(outcome, kAccessDenied, FileOfCall(call));
        }
        return;
      case FaultKind::kTermination:
        ExpectStopped(outcome, SIGTERM);
        return;
      case FaultKind::kBreak:
        ExpectStopped(outcome, SIGINT);
        return;
      case FaultKind::kNone:
      case FaultKind::kMediaErrorRepeated:
        return;
    }
  }

  // A signal ends the run by that signal where the run next looks (a termination at the next
  // host call, a break at the next screen print), without a message; one that comes after the
  // last such place finds the run done.
  void ExpectStopped(const Outcome& outcome, int signal_number) {
    if (outcome.ended->signal_number == 0) {
      Tally("signal after the run's end");
      ExpectSameResults(outcome);
      Expect(AnyLineStartsWith(outcome.printed, kComplete), "no completion message");
      return;
    }
    Tally(signal_number == SIGTERM ? "ended by a termination" : "ended by a break");
    Expect(outcome.ended->signal_number == signal_number,
           "ended by signal " + std::to_string(outcome.ended->signal_number));
    Expect(!AnyLineStartsWith(outcome.printed, kComplete), "the completion message was shown");
    Expect(!AnyLineStartsWith(outcome.printed, "An untrapped error"), "the trap's message shown");
    std::vector<StartedCommand> started = clean_.commands;
    started.resize(std::min(started.size(), outcome.commands.size()));
    Expect(SameCommands(outcome.commands, started),
           "a command was run that the fault-free run did not run");
  }

  // The trap answers the fault once and the call is made again; a close is not made twice.
  void ExpectOneRetry(const Outcome& outcome, size_t index) {
    Tally("retried");
    Expect(outcome.ended->exit_status == 0,
           "ended with " + std::to_string(outcome.ended->exit_status));
    Expect(outcome.retry_count == 1, "retries counted: " + std::to_string(outcome.retry_count));
    std::vector<std::string> retries = RetryLines(outcome);
    Expect(retries == std::vector<std::string>{RetryLine(1)},
           "retry lines: " + std::to_string(retries.size()));
    Expect(AnyLineStartsWith(outcome.printed, kComplete), "no completion message");
    ExpectSameResults(outcome);
    std::vector<RecordedCall> wanted = clean_.calls;
    if (wanted[index].operation != "close") {
      wanted.insert(wanted.begin() + static_cast<std::ptrdiff_t>(index), wanted[index]);
    }
    std::string difference = CallDifference(outcome.calls, wanted);
    Expect(difference.empty(), "after the retry " + difference);
  }

  // RENAME reports a refusal on one line and the run goes on with the next directive; the small
  // list then keeps its own name beside the deleted nodelist's.
  void ExpectRefusedRename(const Outcome& outcome, size_t index) {
    Tally("refused rename shown");
    std::string reason = scenario_.small_list + " not renamed: access denied";
    bool shown = false;
    for (const std::string& line : outcome.printed) shown = shown || line.ends_with(reason);
    Expect(shown, "no reason shown for the refused rename");
    Expect(outcome.ended->exit_status == 0,
           "ended with " + std::to_string(outcome.ended->exit_status));
    Expect(AnyLineStartsWith(outcome.printed, kComplete), "no completion message");
    Expect(SameCommands(outcome.commands, clean_.commands), "other commands were run");
    std::map<std::string, std::string> wanted = clean_.files;
    wanted[scenario_.small_list] = wanted[scenario_.working_nodelist];
    wanted.erase(scenario_.working_nodelist);
    Expect(outcome.files == wanted, "the files are not those of a run that did not rename");
    // The run skips the rest of the rename's calls and goes on with the next directive, where a
    // command is told the small list's own name, which is looked up instead of the list's.
    std::vector<RecordedCall> wanted_calls(clean_.calls.begin(), clean_.calls.begin() + index + 1);
    wanted_calls.insert(wanted_calls.end(), clean_.calls.begin() + rename_ + 1, clean_.calls.end());
    std::string difference = CallDifference(WithoutLookUpsFrom(outcome.calls, index + 1),
                                            WithoutLookUpsFrom(wanted_calls, index + 1));
    Expect(difference.empty(), "after the refused rename " + difference);
  }

  size_t FirstOpen() const {
    size_t index = 0;
    while (index < clean_.calls.size() && clean_.calls[index].operation != "open") ++index;
    return index;
  }

  // The name by which the trap names the scenario's file that `call` was made on: the name the
  // run was given or formed, which the host's path matches in any case, also while the file is
  // staged under a hidden name. Empty when the call names none of them (a directory searched, an
  // unnamed file).
  std::string FileOfCall(const RecordedCall& call) const {
    std::string path = UpperCase(LastComponent(call.path));
    for (const std::string& name : RunFileNames()) {
      std::string upper = UpperCase(name);
      if (path == upper || path.starts_with("." + upper + ".ZELTA-")) return name;
    }
    return "";
  }

  // Every name a step of the scenario hands to the channels, deletion or the command runner.
  std::vector<std::string> RunFileNames() const {
    // The names the run forms come first: last week's small list, a file of the scenario, is
    // named as the run forms its name.
    std::vector<std::string> names = {scenario_.working_nodelist,
                                      SmallListName(scenario_.working_nodelist), "/bin/sh"};
    for (const auto& [name, bytes] : scenario_.files) names.push_back(name);
    return names;
  }

  // The trap's "File:" line, above the reason's, names `file`, or, when that is empty, one of the
  // run's files.
  void ExpectFileLine(const std::vector<std::string>& printed, const std::string& file) {
    std::string line = printed.size() >= 3 ? printed[printed.size() - 3] : "";
    std::vector<std::string> names = RunFileNames();
    bool known = line.starts_with(kFileLinePrefix) &&
                 std::find(names.begin(), names.end(), line.substr(6)) != names.end();
    Expect(file.empty() ? known : line == kFileLinePrefix + file,
           "the trap's last line is \"" + line + "\", wanted the file " + file);
  }

  // The trap's last lines, as printed and as they stand on the screen, and the file the failure
  // was on; what the after-steps had started stays started, and the run never claims to have
  // completed.
  void ExpectTrapEnd(const Outcome& outcome, int code, const std::string& file) {
    Tally("ended by the trap, " + std::to_string(code));
    Expect(outcome.ended->exit_status == code, "ended with " +
                                                   std::to_string(outcome.ended->exit_status) +
                                                   ", wanted " + std::to_string(code));
    const std::vector<std::string>& printed = outcome.printed;
    std::vector<std::string> wanted = TrapLines(code, outcome.retry_count > kRetries);
    if (!on_directories_) {
      ExpectFileLine(printed, file);
      wanted.push_back(printed.size() >= 3 ? printed[printed.size() - 3] : "");
    }
    // Every fault here is a call the system refused, and the trap says what it said.
    wanted.push_back(std::string("Reason: ") + SystemReason(code));
    wanted.push_back("");
    bool tail = printed.size() >= wanted.size() &&
                std::equal(wanted.begin(), wanted.end(), printed.end() - wanted.size());
    Expect(tail, "the last lines printed are not the trap's for " + std::to_string(code) +
                     (printed.size() >= 2 ? ": " + printed[printed.size() - 2] : ""));
    if (outcome.retry_count > kRetries && tail && printed.size() > wanted.size()) {
      Expect(printed[printed.size() - wanted.size() - 1].ends_with(kRetryHeader),
             "no retry header before the fourth retry");
    }
    // Rows above the cursor; a message overwrites from its first column, and older text may
    // still stand to the right of it.
    for (size_t i = 0; i + 1 < wanted.size(); ++i) {
      int row = outcome.cursor_row - static_cast<int>(wanted.size() - 1 - i);
      std::string on_screen = ScreenRow(outcome.screen_rows, row);
      Expect(on_screen.starts_with(Strip(wanted[i])),
             "row " + std::to_string(row) + " reads \"" + on_screen + "\"");
    }
    Expect(!AnyLineStartsWith(printed, kComplete), "the completion message was shown");
    std::vector<StartedCommand> started = clean_.commands;
    started.resize(std::min(started.size(), outcome.commands.size()));
    Expect(SameCommands(outcome.commands, started),
           "a command was run that the fault-free run did not run");
  }

  static std::string ScreenRow(const std::vector<std::string>& rows, int row) {
    return row >= 1 && row <= static_cast<int>(rows.size()) ? rows[row - 1] : "";
  }

  // A directory that could not be locked changes nothing the run does or shows; only its calls
  // on the directory differ.
  void ExpectWentOnUnlocked(const Outcome& outcome) {
    Tally("went on unlocked");
    Expect(outcome.retry_count == 0, "retries counted: " + std::to_string(outcome.retry_count));
    Expect(outcome.printed == clean_.printed, "the screen differs");
    ExpectSameResults(outcome);
  }

  // The fault changed nothing at all.
  void ExpectLikeClean(const Outcome& outcome, const std::vector<RecordedCall>& calls) {
    Expect(outcome.ended->exit_status == 0 && outcome.retry_count == 0,
           "ended otherwise than the fault-free run");
    Expect(outcome.printed == clean_.printed, "the screen differs");
    ExpectSameResults(outcome);
    std::string difference = CallDifference(outcome.calls, calls);
    Expect(difference.empty(), difference);
  }

  void ExpectSameResults(const Outcome& outcome) {
    Expect(outcome.ended->exit_status == 0,
           "ended with " + std::to_string(outcome.ended->exit_status));
    Expect(outcome.files == clean_.files, "the files differ from the fault-free run's");
    Expect(SameCommands(outcome.commands, clean_.commands), "the commands differ");
  }

  // The working nodelist goes through these states only: missing until a nodediff's list takes its
  // name, complete, with the first so many include files appended whole, and after the after-steps
  // gone or replaced by the complete small list. A disk that fails for good cannot take an include
  // back: part of its lines may stay.
  bool WorkingNodelistWhole(const std::optional<std::string>& now, FaultKind kind) const {
    const Scenario& s = scenario_;
    if (!now) return s.made_by_nodediff || s.small_list_takes_its_name;
    for (size_t count = 0; count <= s.includes.size(); ++count) {
      if (*now == WithIncludes(s, count)) return true;
    }
    // A file that had the name keeps it until the complete new list replaces it in one step.
    auto earlier = s.files.find(s.working_nodelist);
    if (earlier != s.files.end() && *now == earlier->second) return true;
    if (s.small_list_takes_its_name && *now == complete_small_list_) return true;
    // A disk that fails for good cannot have an unfinished include undone; the lines written so
    // far then stand behind an end mark, where no reader sees them.
    if (kind != FaultKind::kMediaErrorPersistent) return false;
    for (size_t count = 0; count <= s.includes.size(); ++count) {
      std::string then = Readable(WithIncludes(s, count));
      if (Readable(*now) == then) return true;
      // A list without an end mark has its last line feed stand as one until the include is done.
      if (Readable(*now) + "\n" == then && then.ends_with("\r\n")) return true;
    }
    return false;
  }

  // The bytes a reader of the list sees: those before its first end mark.
  static std::string Readable(const std::string& bytes) {
    return bytes.substr(0, bytes.find(kEndMark));
  }

  // Linux cannot give an unnamed file a name that another file holds: a complete list meant to
  // replace an older one (the new nodelist, the small list) is linked under a hidden name first
  // and then renamed over it. A disk that fails for good between the two calls leaves the complete
  // list there, and the older file keeps its name; the next run removes it.
  bool CompleteListUnderItsTemporaryName(const std::string& name, const std::string& bytes,
                                         FaultKind kind) const {
    const Scenario& s = scenario_;
    auto left_for = [&](const std::string& list, const std::string& complete) {
      return s.files.count(list) != 0 && name.starts_with("." + list + ".zelta-") &&
             bytes == complete;
    };
    return kind == FaultKind::kMediaErrorPersistent &&
           (left_for(s.working_nodelist, s.working_bytes) ||
            left_for(s.small_list, complete_small_list_) ||
            (!s.binkd_file.empty() && left_for(s.binkd_file, complete_binkd_file_)));
  }

  // The binkd file holds last week's lines or this week's whole, and this week's only once the
  // small list that goes with them has its name.
  void ExpectBinkdFileWhole(const Outcome& outcome) {
    const Scenario& s = scenario_;
    auto binkd = outcome.files.find(s.binkd_file);
    auto small = outcome.files.find(s.small_list);
    bool complete = binkd != outcome.files.end() && binkd->second == complete_binkd_file_;
    bool earlier = binkd != outcome.files.end() && binkd->second == s.files.at(s.binkd_file);
    Expect(complete || earlier, s.binkd_file + " holds neither this week's lines nor last week's");
    if (complete) {
      Expect(small != outcome.files.end() && small->second == complete_small_list_,
             s.binkd_file + " has its new lines but " + s.small_list + " not its new list");
    }
  }

  void ExpectFilesWhole(const Outcome& outcome, FaultKind kind) {
    const Scenario& s = scenario_;
    if (!s.binkd_file.empty()) ExpectBinkdFileWhole(outcome);
    for (const auto& [name, bytes] : s.files) {
      if (name == s.working_nodelist || name == s.small_list || name == s.binkd_file) continue;
      auto found = outcome.files.find(name);
      Expect(found != outcome.files.end() && found->second == bytes, name + " changed");
    }
    auto working = outcome.files.find(s.working_nodelist);
    std::optional<std::string> now;
    if (working != outcome.files.end()) now = working->second;
    std::string state =
        now ? "holds " + std::to_string(now->size()) + " bytes of no known state" : "is missing";
    Expect(WorkingNodelistWhole(now, kind), s.working_nodelist + " " + state);
    // The small list's name holds the complete list or what it held before, never a part.
    auto small = outcome.files.find(s.small_list);
    auto earlier_small = s.files.find(s.small_list);
    if (small != outcome.files.end()) {
      bool earlier = earlier_small != s.files.end() && small->second == earlier_small->second;
      Expect(small->second == complete_small_list_ || earlier,
             s.small_list + " holds neither the complete small list nor last week's");
    }
    for (const auto& [name, bytes] : outcome.files) {
      bool known = s.files.count(name) != 0 || name == s.working_nodelist || name == s.small_list;
      if (!known && CompleteListUnderItsTemporaryName(name, bytes, kind)) {
        Tally("complete list left under its temporary name");
        known = true;
      }
      Expect(known, "left behind: " + name + " (" + std::to_string(bytes.size()) + " bytes)");
    }
  }

  void ExpectNothingOpen(const Outcome& outcome) {
    Expect(outcome.open_handles == 0, "handles left open: " + std::to_string(outcome.open_handles));
    Expect(outcome.descriptors_after == outcome.descriptors_before,
           "descriptors before " + std::to_string(outcome.descriptors_before) + ", after " +
               std::to_string(outcome.descriptors_after));
  }

  const Scenario& scenario_;
  Totals& totals_;
  Outcome clean_;
  std::string complete_small_list_;
  std::string complete_binkd_file_;
  std::string context_;
  std::set<size_t> swallowed_closes_;
  // The faulted call takes a directory's lock, or cleans a locked directory up.
  bool locking_ = false;
  bool on_directories_ = false;
  // The rename call of the fault-free run and the first call of its step.
  size_t rename_ = 0;
  size_t rename_begin_ = 0;
};

TEST(FaultSweep, EveryCallOfWholeRunsFailedEachWay) {
  Totals totals;
  for (const Scenario& scenario : Scenarios()) {
    Totals before = totals;
    Sweep(scenario, totals).Run();
    std::printf("fault sweep, %s: %zu runs, %zu calls swept, %zu faults injected\n", scenario.name,
                totals.runs - before.runs, totals.calls_swept - before.calls_swept,
                totals.faults_injected - before.faults_injected);
  }
  std::printf(
      "fault sweep: %zu runs, %zu calls swept (%zu calls made), %zu faults injected, %zu "
      "invariants checked, %zu failed\n",
      totals.runs, totals.calls_swept, totals.calls_made, totals.faults_injected, totals.invariants,
      totals.failures);
  std::printf("fault sweep outcomes:");
  for (const auto& [outcome, count] : totals.outcomes) {
    std::printf(" %s %zu;", outcome.c_str(), count);
  }
  std::printf("\n");
  EXPECT_EQ(totals.failures, 0u);
}

// The update's catch-up under the same faults: two missed weeks, one nodediff under the classic
// name and one found by its content. Whatever call fails, once or for good, with a full disk or a
// refusal, or whichever call a termination or a break arrives in, every file the run
// leaves is complete (an input as it was, a list as the nodediffs make it, the small list whole),
// and the next run without a fault finishes the job: it ends where a fault-free run ends.
const char kThirdHeader[] = ";A Sample list for Friday, December 31, 2026 -- Day number 365";

std::map<std::string, std::string> CatchUpFiles() {
  std::vector<std::string> second(kNodelist.begin() + 1, kNodelist.end());
  second[8] = kNewNode;
  std::vector<std::string> third = second;
  third.push_back(";S A line of the third week");
  Crc16 crc;
  crc.Add(CrLf(third));
  std::string third_header = std::string(kThirdHeader) + " : " + FiveDigits(crc.value());
  return {
      {"ZELTA.CFG", CrLf({"INCLUDE", "POINTS.LST", "KEEPHOST", "SHELL echo Nodelist updated"})},
      {"ZELTA.CTL", CrLf({"REGION,13", "HOST,260,"})},
      {"NODELIST.351", DistributedNodelist()},
      {"NODEDIFF.358", NodeDiffWithCrc()},
      {"weekly.d65", CrLf({NewHeaderWithCrc(), "D1", "A1", third_header, "C19", "A1",
                           ";S A line of the third week"})},
      {"POINTS.LST", kPoints},
  };
}

constexpr char kCatchUpRecord[] = ".NODELIST.RECORD";

// A file the search could not read is passed over, and the run finishes from the lists it could:
// a whole small list of an earlier list, with the record of just that small list, which the next
// run sees does not hold and makes again.
bool PassedOverAFile(const std::map<std::string, std::string>& files) {
  auto small_list = files.find("NODELIST.ZLT");
  auto record = files.find(kCatchUpRecord);
  if (small_list == files.end() || record == files.end()) return false;
  Digest digest;
  digest.Add(small_list->second);
  return record->second.find("small " + HexDigits(digest.value()) + " ") != std::string::npos &&
         (small_list->second.starts_with(FixedHeader("NODELIST.351")) ||
          small_list->second.starts_with(FixedHeader("NODELIST.358")));
}

struct CatchUpOutcome {
  std::optional<ProgramEnded> ended;
  std::string escaped;
  std::vector<RecordedCall> calls;
  size_t open_handles = 0;
  std::map<std::string, std::string> files;
};

CatchUpOutcome RunUpdateOnce(const SweepStep* step, bool dry_run = false) {
  CatchUpOutcome outcome;
  SweepRun zelta;
  if (step != nullptr) step->Arm(zelta.fs);
  try {
    Options options;
    options.mode = Mode::kUpdate;
    options.update_name = "NODELIST";
    options.dry_run = dry_run;
    outcome.ended = zelta.program.Run(options);
  } catch (const std::exception& error) {
    outcome.escaped = error.what();
  }
  ClearPendingSignal();
  outcome.calls = zelta.fs.calls();
  outcome.open_handles = zelta.fs.open_handles();
  outcome.files = DirectoryContents(std::filesystem::current_path().string());
  return outcome;
}

TEST(FaultSweep, TheCatchUpOfAnUpdateFailedAtEveryCall) {
  const std::map<std::string, std::string> inputs = CatchUpFiles();
  CatchUpOutcome clean;
  {
    ScratchDirectory dir(kSweepScratch);
    for (const auto& [name, bytes] : inputs) WriteFile(name, bytes);
    clean = RunUpdateOnce(nullptr);
  }
  ASSERT_TRUE(clean.ended && clean.ended->exit_status == 0)
      << clean.escaped << (clean.ended ? clean.ended->exit_status : -1);
  ASSERT_TRUE(clean.files.count("NODELIST.358") && clean.files.count("NODELIST.365"));
  ASSERT_TRUE(clean.files["NODELIST.ZLT"].starts_with(FixedHeader("NODELIST.365")));
  const std::map<std::string, std::string>& finished = clean.files;
  size_t failures = 0;
  auto expect = [&failures](bool ok, const std::string& what) {
    if (!ok && ++failures <= kFailuresShown) ADD_FAILURE() << what;
  };
  FaultSweep(clean.calls,
             {FaultKind::kMediaErrorOnce, FaultKind::kMediaErrorPersistent, FaultKind::kDiskFull,
              FaultKind::kAccessRefused, FaultKind::kTermination, FaultKind::kBreak})
      .Run([&](const SweepStep& step) {
        std::string context = step.Describe() + ": ";
        for (const auto& [name, bytes] : inputs) WriteFile(name, bytes);
        CatchUpOutcome faulted = RunUpdateOnce(&step);
        expect(faulted.escaped.empty() && faulted.ended.has_value(),
               context + "escaped: " + faulted.escaped);
        expect(faulted.open_handles == 0, context + "handles left open");
        bool passed_over = PassedOverAFile(faulted.files);
        for (const auto& [name, bytes] : faulted.files) {
          // A hidden file of the run's own is removed by the next run.
          if (name.starts_with(".") && name.find(".zelta-") != std::string::npos) continue;
          if (passed_over && (name == "NODELIST.ZLT" || name == kCatchUpRecord)) continue;
          auto done = finished.find(name);
          expect(done != finished.end() && done->second == bytes,
                 context + name + " is not complete (" + std::to_string(bytes.size()) + " bytes)");
        }
        CatchUpOutcome next = RunUpdateOnce(nullptr);
        expect(next.ended && next.ended->exit_status == 0, context + "the next run did not end 0");
        expect(next.files == finished, context + "the next run did not finish the job");
      });
  std::printf("fault sweep of the catch-up: %zu calls, each faulted each way\n",
              clean.calls.size());
  EXPECT_EQ(failures, 0u);
}

// A dry run of the same catch-up, whatever fails on the way, leaves the directory as it was: no
// call of it writes, cuts, renames or removes, and none is left open.
TEST(FaultSweep, ADryRunOfTheCatchUpChangesNothingWhateverFails) {
  const std::map<std::string, std::string> inputs = CatchUpFiles();
  CatchUpOutcome clean;
  {
    ScratchDirectory dir(kSweepScratch);
    for (const auto& [name, bytes] : inputs) WriteFile(name, bytes);
    clean = RunUpdateOnce(nullptr, true);
  }
  ASSERT_TRUE(clean.ended && clean.ended->exit_status == 0) << clean.escaped;
  EXPECT_EQ(clean.files, inputs);
  for (const RecordedCall& call : clean.calls) {
    for (const char* changing :
         {"write", "write-at", "truncate", "rename", "replace", "remove", "link", "open-unnamed"}) {
      EXPECT_NE(call.operation, changing) << call.path;
    }
  }
  size_t failures = 0;
  FaultSweep(clean.calls, {FaultKind::kMediaErrorPersistent, FaultKind::kAccessRefused,
                           FaultKind::kTermination, FaultKind::kBreak})
      .Run([&](const SweepStep& step) {
        for (const auto& [name, bytes] : inputs) WriteFile(name, bytes);
        CatchUpOutcome faulted = RunUpdateOnce(&step, true);
        bool ok = faulted.escaped.empty() && faulted.ended.has_value() &&
                  faulted.open_handles == 0 && faulted.files == inputs;
        if (!ok && ++failures <= kFailuresShown) ADD_FAILURE() << step.Describe();
      });
  EXPECT_EQ(failures, 0u);
}

// Ends each command as it is told to, and can have a signal arrive while one runs.
class ScriptedCommandRunner : public RecordingCommandRunner {
 public:
  CommandEnded Start(const std::string& program, const std::vector<std::string>& arguments,
                     const Environment& extra) override {
    RecordingCommandRunner::Start(program, arguments, extra);
    if (signal_during != 0) SetPendingSignal(signal_during);
    if (start_error != 0) throw RunError::OnFile(start_error, program);
    return ended;
  }
  CommandEnded ended;
  int signal_during = 0;
  int start_error = 0;
};

struct AfterStepCase {
  const char* name;
  CommandEnded ended;
  int signal_during = 0;
  int start_error = 0;
  ProgramEnded expected;
};

// An after-step of an update that fails, finds no interpreter or is stopped while it runs: the
// small list stands whole, no record says the job was done, and the next run does the after-steps
// again and leaves what a run without the failure leaves.
TEST(FaultSweep, AnUpdateWhoseAfterStepDoesNotFinishDoesItAgainNextTime) {
  const std::map<std::string, std::string> inputs = CatchUpFiles();
  const AfterStepCase cases[] = {
      {"a status of 1", {1, 0}, 0, 0, {kAfterStepFailed, 0}},
      {"killed by a signal", {0, SIGKILL}, 0, 0, {kAfterStepFailed, 0}},
      {"no interpreter", {}, 0, kFileNotFound, {kAfterStepFailed, 0}},
      {"a termination while it runs", {}, SIGTERM, 0, {0, SIGTERM}},
      {"a break while it runs", {}, SIGINT, 0, {0, SIGINT}},
  };
  std::map<std::string, std::string> finished;
  {
    ScratchDirectory dir(kSweepScratch);
    for (const auto& [name, bytes] : inputs) WriteFile(name, bytes);
    finished = RunUpdateOnce(nullptr).files;
  }
  ASSERT_TRUE(finished.count(kCatchUpRecord));
  for (const AfterStepCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir(kSweepScratch);
    for (const auto& [name, bytes] : inputs) WriteFile(name, bytes);
    RunParts<FaultFileSystem, ScriptedCommandRunner, PrintedLinesView> zelta;
    zelta.commands.ended = c.ended;
    zelta.commands.signal_during = c.signal_during;
    zelta.commands.start_error = c.start_error;
    Options options;
    options.mode = Mode::kUpdate;
    options.update_name = "NODELIST";
    ProgramEnded ended = zelta.program.Run(options);
    ClearPendingSignal();
    EXPECT_EQ(ended.exit_status, c.expected.exit_status);
    EXPECT_EQ(ended.signal_number, c.expected.signal_number);
    EXPECT_EQ(zelta.commands.started.size(), 1u);
    std::map<std::string, std::string> left = DirectoryContents(dir.path());
    EXPECT_EQ(left.count(kCatchUpRecord), 0u);
    EXPECT_EQ(left["NODELIST.ZLT"], finished.at("NODELIST.ZLT"));

    SweepRun next;
    EXPECT_EQ(next.program.Run(options).exit_status, 0);
    EXPECT_EQ(next.commands.started.size(), 1u) << "the after-steps were not done again";
    EXPECT_EQ(DirectoryContents(dir.path()), finished);
  }
}

}  // namespace
}  // namespace zelta::testing
