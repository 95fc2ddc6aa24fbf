#include "driver/run_program.h"

#include <new>
#include <optional>

#include "base/paths.h"
#include "driver/after_steps.h"
#include "driver/error_trap.h"
#include "driver/run_steps.h"
#include "driver/update_run.h"
#include "files/channel_numbers.h"
#include "files/directory_locks.h"
#include "nodelist/include_file.h"
#include "nodelist/net_only.h"
#include "nodelist/node_diff.h"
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

[[noreturn]] void ShowUsage(Console& console, int exit_status) {
  console.EndLine();
  console.EndLine();
  console.PrintText("The correct usage is: ZELTA [nodelist.xxx]");
  console.EndLine();
  console.PrintText("The nodelist to make small is in brackets.");
  console.EndLine();
  console.EndLine();
  ProgramEnd(exit_status);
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

void OpenListsAndCopyHead(RunContext& run) {
  run.channels.OpenChannel(kNodelistChannel, run.nodelist_name, OpenMode::kInput);
  Text small_list = SmallListName(run.nodelist_name);
  // A nodelist whose name ends in "zlt" would be cut to nothing by its own small list.
  if (run.channels.NamesOpenFile(kNodelistChannel, small_list)) {
    throw RunError::OnFile(kAccessDenied, small_list);
  }
  run.channels.OpenChannelStaged(kSmallListChannel, small_list);
  WriteHeader(run);
  run.channels.WriteLine(kSmallListChannel, run.channels.ReadLine(kNodelistChannel));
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
// the name; then the after-steps of a full small list; then the final message, which a full small
// list puts on row 17 and a net-only list at the cursor.
void FinishSmallList(RunContext& run, bool net_only) {
  run.channels.CommitChannel(kSmallListChannel);
  run.channels.CloseAll();
  if (!net_only) {
    RunAfterSteps(run);
    run.console.MoveCursor(17, 1);
  }
  run.console.PrintText("Processing Complete. No Errors.");
  run.console.EndLine();
}

}  // namespace

void MakeSmallList(RunContext& run, std::vector<Text> read_after_list) {
  OpenListsAndCopyHead(run);
  PassInput input(run.channels, std::move(read_after_list));
  if (ExtractMyNet(run, input)) return FinishSmallList(run, true);
  ListFlags flags = ReadListFlags(run.channels);
  ShowPassStart(run.console, flags);
  BuildSmallList(run, input, flags);
  FinishSmallList(run, false);
}

namespace {

// Nothing is read or written before the run holds its directories: the current one, where the
// small list and the settings are, and the nodelist's. A run that finds them held by another ends
// at once and touches nothing; one that cannot lock them for any other reason goes on without,
// so what is wrong is reported where the step that meets it says. Hidden files that a killed run
// left in a locked directory go now, as no other run can be writing them.
void HoldDirectories(RunContext& run, DirectoryLocks& locks) {
  if (!locks.Take({".", DirectoryOf(run.nodelist_name)})) {
    run.console.PrintText("Another ZELTA run is working on these files. Try again later.");
    run.console.EndLine();
    ProgramEnd(kHeldByAnotherRun);
  }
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
    if (options.mode == Mode::kNoNodelist) ShowUsage(run.console, 2);
    if (options.mode == Mode::kHelp) ShowUsage(run.console, 0);
    // An update holds the directory of the lists it searches.
    bool update = options.mode == Mode::kUpdate;
    run.nodelist_name = update ? UpdateBase(options) : options.nodelist_name;
    trap.Arm(run.channels.fs());
    try {
      HoldDirectories(run, locks);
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
  ProgramEnded ended = RunUnderTrap(run_, trap_, locks_, options);
  channels_.CloseAll();
  locks_.GiveUp();
  fs_.Disarm();
  return ended;
}

}  // namespace zelta
