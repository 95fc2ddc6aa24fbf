#include "driver/run_program.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "driver/after_steps.h"
#include "driver/error_trap.h"
#include "driver/run_steps.h"
#include "driver/update_plan.h"
#include "driver/update_run.h"
#include "files/channel_numbers.h"
#include "files/directory_locks.h"
#include "nodelist/binkd_file.h"
#include "nodelist/include_file.h"
#include "nodelist/net_only.h"
#include "nodelist/node_diff.h"
#include "nodelist/selection_changes.h"
#include "nodelist/small_list.h"
#include "settings/config_file.h"
#include "settings/selection_file.h"

namespace zelta {

namespace {

void ShowBanner(Console& console) {
  console.ClearScreen();
  console.EndLine();
  console.PrintText("ZELTA, V1.00");
  console.EndLine();
  console.EndLine();
}

void ShowUsage(Console& console) {
  console.EndLine();
  console.EndLine();
  console.PrintText("The correct usage is: ZELTA [nodelist.xxx]");
  console.EndLine();
  console.PrintText("The nodelist to make small is in brackets.");
  console.EndLine();
  console.EndLine();
}

// What was asked for by --help: the modes of Linux and their options after the classic text, one
// line each.
void ShowModes(Console& console) {
  static constexpr const char* kModes[] = {
      "zelta --update NAME    the weekly job on the newest list NAME.ddd",
      "zelta --check FILE...  check lists, nodediffs, ZELTA.CFG and ZELTA.CTL",
      "--quiet                show the screen or the report only when the run fails",
      "--max-age DAYS         with --update: a list older than that ends with 77 (14)",
      "--wait SECONDS         with --update: wait that long for another run (900)",
      "--dry-run              with --update: tell what the run would do, do nothing",
      "--report               tell what a new small list changed in the selection",
      "--version              show the version",
      "--help, -h             show this text",
  };
  for (const char* line : kModes) {
    console.PrintText(line);
    console.EndLine();
  }
}

void WriteHeader(RunContext& run) {
  Channels& channels = run.channels;
  channels.WriteText(kSmallListChannel, ";A ");
  channels.WriteText(kSmallListChannel, run.nodelist_name);
  channels.WriteText(kSmallListChannel, " ");
  channels.WriteText(kSmallListChannel, DateText(run.clock));
  channels.WriteText(kSmallListChannel, " ");
  channels.WriteText(kSmallListChannel, TimeText(run.clock));
  channels.WriteText(kSmallListChannel, " Do NOT Update this list!");
  channels.WriteLine(kSmallListChannel, " Compiled by ZELTA.");
}

// Gives the nodelist's first line.
Text OpenListsAndCopyHead(RunContext& run) {
  run.channels.OpenChannel(kNodelistChannel, run.nodelist_name, OpenMode::kInput);
  Text small_list = SmallListName(run.nodelist_name);
  // A nodelist whose name ends in "zlt" would be cut to nothing by its own small list.
  if (run.channels.NamesOpenFile(kNodelistChannel, small_list)) {
    throw RunError::OnFile(kAccessDenied, small_list);
  }
  run.channels.OpenChannelStaged(kSmallListChannel, small_list);
  WriteHeader(run);
  Text first_line = run.channels.ReadLine(kNodelistChannel);
  run.channels.WriteLine(kSmallListChannel, first_line);
  return first_line;
}

// A BINKD line that names no file or domain is passed over, as any line that is no directive.
std::optional<BinkdFile> OpenBinkdFile(RunContext& run, const std::optional<Text>& binkd_line,
                                       const Text& first_line) {
  std::optional<BinkdLine> line = binkd_line ? ParseBinkdLine(*binkd_line) : std::nullopt;
  if (!line) return std::nullopt;
  std::optional<BinkdFile> file;
  file.emplace(run, *line, first_line);
  return file;
}

// The binkd file's data is on the disk before the small list takes its name, and its name comes
// only once the small list's is on the disk: a run that fails at any point, or a power loss,
// leaves the binkd file of a list that had its name, never of one that did not. A file made from
// what the kept one was made from leaves that one as it is.
void NameBinkdFile(RunContext& run, BinkdFile& binkd, const std::optional<BinkdSource>& kept) {
  if (kept && *kept == binkd.source()) return binkd.Abandon();
  SyncNameOf(run, SmallListName(run.nodelist_name));
  binkd.Commit();
}

// The fixed text names no file: the small list's real name is the nodelist's with "zlt".
void ShowPassStart(Console& console, const ListFlags& flags) {
  if (flags.keep_host) {
    console.PrintText("ZELTA will include Net Hosts AND Regional Independents.");
    console.EndLine();
  }
  console.PrintText("Adding Admin to ZELTA.ZLT");
  console.EndLine();
}

// The one way a small list is finished: it takes its name first on its own, so that a list the
// disk did not take in full ends the run before anything acts on it and last week's list keeps
// the name; then the binkd file of a BINKD line; then the after-steps of a full small list, which
// may hand both on; then the final message, which a full small list puts on row 17 and a
// net-only list at the cursor.
void FinishSmallList(RunContext& run, bool net_only, SelectionChanges& changes,
                     std::optional<BinkdFile>& binkd, const std::optional<BinkdSource>& kept) {
  if (binkd) binkd->Complete();
  run.channels.CommitChannel(kSmallListChannel);
  if (binkd) NameBinkdFile(run, *binkd, kept);
  run.channels.CloseAll();
  // Before an after-step can move or change it.
  if (run.report) {
    std::vector<Text> told = changes.Compare(run, SmallListName(run.nodelist_name));
    run.after_screen.insert(run.after_screen.end(), told.begin(), told.end());
  }
  if (!net_only) {
    RunAfterSteps(run);
    run.console.MoveCursor(17, 1);
  }
  run.console.PrintText("Processing Complete. No Errors.");
  run.console.EndLine();
}

// The lines written to the small list reach the binkd file while it is open, and no longer.
class BinkdFileInUse {
 public:
  BinkdFileInUse(RunContext& run, std::optional<BinkdFile>& binkd) : run_(run) {
    run_.binkd_file = binkd ? &*binkd : nullptr;
  }
  ~BinkdFileInUse() { run_.binkd_file = nullptr; }
  BinkdFileInUse(const BinkdFileInUse&) = delete;
  BinkdFileInUse& operator=(const BinkdFileInUse&) = delete;

 private:
  RunContext& run_;
};

}  // namespace

std::optional<BinkdSource> MakeSmallList(RunContext& run, std::vector<Text> read_after_list,
                                         const std::optional<BinkdSource>& kept) {
  SelectionChanges changes;
  if (run.report) changes.ReadOld(run, SmallListName(run.nodelist_name));
  Text first_line = OpenListsAndCopyHead(run);
  SmallListSettings settings = ReadSmallListSettings(run);
  std::optional<BinkdFile> binkd = OpenBinkdFile(run, settings.binkd_line, first_line);
  if (run.report && binkd) changes.ReadOldBinkdFile(run, binkd->name());
  BinkdFileInUse in_use(run, binkd);
  PassInput input(run.channels, std::move(read_after_list), run.binkd_file);
  bool net_only = settings.my_net_key.has_value();
  if (net_only) {
    ExtractMyNet(run, input, *settings.my_net_key);
  } else {
    ListFlags flags = ReadListFlags(run.channels);
    ShowPassStart(run.console, flags);
    BuildSmallList(run, input, flags);
  }
  FinishSmallList(run, net_only, changes, binkd, kept);
  if (!binkd) return std::nullopt;
  return binkd->source();
}

namespace {

// How often a run that waits for another looks whether the directories are free: often enough
// that it starts soon after the other ends, rarely enough to cost nothing while it waits.
constexpr int64_t kLockPollMilliseconds = 250;

const char kHeldText[] = "Another ZELTA run is working on these files.";

Text SecondsText(int seconds) {
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// Takes the directories' locks, trying again until `wait_seconds` have passed since the first
// try: each try takes them all, in the same order, or gives back what it took, so two waiting
// runs never hold one directory each. The waiting is said once; a break or a termination ends
// the run while it waits.
bool TakeInTurn(RunContext& run, DirectoryLocks& locks, const std::vector<std::string>& directories,
                int wait_seconds) {
  if (locks.Take(directories)) return true;
  if (wait_seconds == 0) return false;
  run.console.PrintText(Text(kHeldText) + " Waiting up to " + SecondsText(wait_seconds) + ".");
  run.console.EndLine();
  run.console.ShowNow();
  int64_t deadline = run.clock.SteadyMilliseconds() + int64_t{wait_seconds} * 1000;
  for (;;) {
    int64_t left = deadline - run.clock.SteadyMilliseconds();
    if (left <= 0) return false;
    run.clock.Sleep(std::min(left, kLockPollMilliseconds));
    run.console.ActOnPendingSignal();
    if (locks.Take(directories)) return true;
  }
}

// Nothing is read or written before the run holds its directories: the current one, where the
// small list and the settings are, and the nodelist's. A run that finds them held by another
// waits up to `wait_seconds` for them and then ends, having touched nothing; one that cannot lock
// them for any other reason goes on without, so what is wrong is reported where the step that
// meets it says. Hidden files that a killed run left in a locked directory go now, as no other
// run can be writing them.
void HoldDirectories(RunContext& run, DirectoryLocks& locks, int wait_seconds) {
  if (!TakeInTurn(run, locks, {".", DirectoryOf(run.nodelist_name)}, wait_seconds)) {
    run.console.PrintText(wait_seconds == 0 ? Text(kHeldText) + " Try again later."
                                            : "The other run was still working after " +
                                                  SecondsText(wait_seconds) + ". Try again later.");
    run.console.EndLine();
    ProgramEnd(kHeldByAnotherRun);
  }
  // A dry run leaves even those: it changes nothing.
  if (run.dry_run) return;
  for (const std::string& directory : locks.locked()) {
    RemoveLeftStagedFiles(run.channels.fs(), directory);
  }
}

// The steps after the error trap is armed, in the order of the run.
void RunSteps(RunContext& run) {
  if (std::optional<Text> new_nodelist = ApplyNodeDiff(run)) run.nodelist_name = *new_nodelist;
  RunIncludeScan(run);
  MakeSmallList(run);
}

// A signal that arrives while the message is shown ends the run by that signal instead.
ProgramEnded EndByError(ErrorTrap& trap, const RunError& error) {
  try {
    trap.HandleError(error);
  } catch (const ProgramEnded& ended) {
    return ended;
  }
  return ProgramEnded{error.code(), 0};
}

// The run from its banner to its end, with the trap's message shown for a failure; the channels
// may still be open when it returns.
ProgramEnded RunUnderTrap(RunContext& run, ErrorTrap& trap, DirectoryLocks& locks,
                          const Options& options) {
  try {
    ShowBanner(run.console);
    if (options.mode == Mode::kNoNodelist) {
      ShowUsage(run.console);
      ProgramEnd(2);
    }
    if (options.mode == Mode::kHelp) {
      ShowUsage(run.console);
      ShowModes(run.console);
      ProgramEnd(0);
    }
    // An update holds the directory of the lists it searches.
    bool update = options.mode == Mode::kUpdate;
    run.nodelist_name = update ? UpdateBase(options) : options.nodelist_name;
    trap.Arm(run.channels.fs());
    try {
      // The classic run never waits: its operator is there to try again.
      HoldDirectories(run, locks, update ? options.wait_seconds : 0);
      if (update) {
        RunUpdateSteps(run, options);
      } else {
        RunSteps(run);
      }
    } catch (const std::bad_alloc&) {
      throw RunError(kOutOfTextSpace);
    }
    ProgramEnd(0);
  } catch (const RunError& error) {
    return EndByError(trap, error);
  } catch (const ProgramEnded& ended) {
    return ended;
  }
}

}  // namespace

ProgramEnded ProgramRun::Run(const Options& options) {
  // The settings are read once, at their first use: every look-up of the run then works on the
  // same files, even where one is edited while the run goes on.
  channels_.ReadOnce(kConfigFileName);
  channels_.ReadOnce(kSelectionFileName);
  run_.dry_run = options.mode == Mode::kUpdate && options.dry_run;
  run_.report = options.report;
  ProgramEnded ended = RunUnderTrap(run_, trap_, locks_, options);
  if (run_.dry_run) run_.after_screen.push_back(PlannedExitStatus(ended));
  channels_.CloseAll();
  locks_.GiveUp();
  fs_.Disarm();
  return ended;
}

}  // namespace zelta
