#include "driver/run_program.h"

#include <new>

#include "driver/error_trap.h"
#include "nodelist/after_steps.h"
#include "nodelist/include_file.h"
#include "nodelist/net_only.h"
#include "nodelist/node_diff.h"
#include "nodelist/small_list.h"
#include "settings/config_file.h"

namespace zelta {

namespace {

void ShowBanner(Console& console) {
  console.ClearScreen();
  console.EndLine();
  console.PrintText("ZELTA, V1.00");
  console.EndLine();
  console.EndLine();
}

// "--help" and "-h" ask for the usage text; they are a request, not a mistake.
bool AsksForHelp(const Text& tail) { return tail == "--help" || tail == "-h"; }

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
  if (run.channels.NamesOpenFile(kNodelistChannel, small_list)) throw RunError(kAccessDenied);
  run.channels.OpenChannel(kSmallListChannel, small_list, OpenMode::kOutput);
  WriteHeader(run);
  run.channels.WriteLine(kSmallListChannel, run.channels.ReadLine(kNodelistChannel));
}

void ShowCompletion(Console& console) {
  console.MoveCursor(17, 1);
  console.PrintText("Processing Complete. No Errors.");
  console.EndLine();
}

// The fixed text names no file: the small list's real name is the nodelist's with "zlt".
void ShowPassStart(RunContext& run) {
  if (run.flags.keep_host == 1) {
    run.console.PrintText("ZELTA will include Net Hosts AND Regional Independents.");
    run.console.EndLine();
  }
  run.console.PrintText("Adding Admin to ZELTA.ZLT");
  run.console.EndLine();
}

// The steps after the error trap is armed, in the order of the run.
void RunSteps(RunContext& run) {
  ApplyNodeDiff(run);
  RunIncludeScan(run);
  OpenListsAndCopyHead(run);
  ExtractMyNet(run);
  ReadListFlags(run);
  ShowPassStart(run);
  BuildSmallList(run);
  // A small list that the disk did not take in full must not go on to DELETE OLD and RENAME; only
  // this close reports what CloseAll would let go.
  run.channels.CloseChannel(kSmallListChannel);
  run.channels.CloseAll();
  RunAfterSteps(run);
  ShowCompletion(run.console);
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
ProgramEnded RunUnderTrap(RunContext& run, ErrorTrap& trap, const Text& command_tail) {
  try {
    ShowBanner(run.console);
    run.nodelist_name = command_tail;
    if (run.nodelist_name.empty()) ShowUsage(run.console, 2);
    if (AsksForHelp(run.nodelist_name)) ShowUsage(run.console, 0);
    run.flags.section_state = kExcluded;
    run.flags.keep_host = 0;
    trap.Arm(run.channels.calls());
    try {
      RunSteps(run);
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

ProgramEnded RunProgram(RunContext& run, const Text& command_tail) {
  ErrorTrap trap(run);
  ProgramEnded ended = RunUnderTrap(run, trap, command_tail);
  run.channels.CloseAll();
  return ended;
}

}  // namespace zelta
