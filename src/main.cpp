// zelta: brings a nodelist up to date and writes the small list the operator wants.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/check_lists.h"
#include "driver/command_line.h"
#include "driver/run_program.h"
#include "driver/update_run.h"
#include "host/file_system.h"
#include "host/process_runner.h"
#include "host/signals.h"
#include "screen/terminal.h"

namespace {

// "--quiet" counts only as the first argument: everything after it is the nodelist name, as in a
// run without it.
bool TakeQuiet(int& argc, char**& argv) {
  if (argc < 2 || std::strcmp(argv[1], "--quiet") != 0) return false;
  // The option takes the program name's place, which the command tail leaves out.
  --argc;
  ++argv;
  return true;
}

// A run on the terminal (or standard output), ended as the run says: by its exit status, or by the
// signal that stopped it once the screen is restored.
template <typename Steps>
int RunOnScreen(bool quiet, Steps steps) {
  zelta::InstallSignalHandlers();
  zelta::SteadyPaceClock pace;
  std::unique_ptr<zelta::ScreenView> view = zelta::MakeScreenView(pace, quiet);
  zelta::RealFileSystem fs;
  zelta::SystemClock clock;
  zelta::RealCommandRunner commands;
  zelta::ProgramRun run(fs, *view, clock, commands, zelta::DiscardTypeahead);
  zelta::ProgramEnded ended = steps(run);
  view->Finish(run.console().screen(), ended);
  if (ended.signal_number != 0) zelta::DieBySignal(ended.signal_number);
  return ended.exit_status;
}

int Update(const std::vector<std::string>& arguments) {
  std::optional<zelta::UpdateRequest> request = zelta::ParseUpdate(arguments);
  if (!request) {
    std::fputs(zelta::kUpdateUsage, stdout);
    return 2;
  }
  return RunOnScreen(request->quiet,
                     [&](zelta::ProgramRun& run) { return zelta::RunUpdate(run, *request); });
}

}  // namespace

int main(int argc, char** argv) {
  // A check of nodelists writes nothing and shows no screen: a report line per file.
  if (argc >= 2 && std::strcmp(argv[1], "--check") == 0) {
    if (argc == 2) {
      std::fputs("usage: zelta --check NODELIST [NODEDIFF] ...\n", stdout);
      return 2;
    }
    zelta::RealFileSystem fs;
    return zelta::CheckLists(fs, std::vector<std::string>(argv + 2, argv + argc), std::cout);
  }
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (zelta::AsksForUpdate(arguments)) return Update(arguments);
  bool quiet = TakeQuiet(argc, argv);
  zelta::Text tail = zelta::CommandTail(argc, argv);
  if (tail == "--version") {
    std::fputs("zelta 1.00\n", stdout);
    return 0;
  }
  return RunOnScreen(quiet, [&tail](zelta::ProgramRun& run) { return run.Run(tail); });
}
