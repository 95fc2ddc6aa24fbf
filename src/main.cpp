// zelta: brings a nodelist up to date and writes the small list the operator wants.
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "driver/check_lists.h"
#include "driver/command_line.h"
#include "driver/run_program.h"
#include "host/file_system.h"
#include "host/process_runner.h"
#include "host/signals.h"
#include "host/standard_output.h"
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

}  // namespace

int main(int argc, char** argv) {
  // A check of nodelists writes nothing and shows no screen: a report line per file.
  if (argc >= 2 && std::strcmp(argv[1], "--check") == 0) {
    if (argc == 2) {
      std::fputs("usage: zelta --check NODELIST [NODEDIFF] ...\n", stdout);
      return 2;
    }
    zelta::RealFileSystem fs;
    zelta::StandardOutput report;
    std::ostream out(&report);
    int status = zelta::CheckLists(fs, std::vector<std::string>(argv + 2, argv + argc), out);
    // A report that did not reach its reader must not pass for a check that holds.
    if (report.failure() != 0) {
      std::fprintf(stderr, "zelta --check: the report could not be written (%s)\n",
                   report.failure_text().c_str());
      return report.failure();
    }
    return status;
  }
  bool quiet = TakeQuiet(argc, argv);
  zelta::Text tail = zelta::CommandTail(argc, argv);
  if (tail == "--version") {
    std::fputs("zelta 1.00\n", stdout);
    return 0;
  }
  zelta::InstallSignalHandlers();
  zelta::SteadyPaceClock pace;
  std::unique_ptr<zelta::ScreenView> view = zelta::MakeScreenView(pace, quiet);
  zelta::RealFileSystem fs;
  zelta::SystemClock clock;
  zelta::RealCommandRunner commands;
  zelta::ProgramRun run(fs, *view, clock, commands, zelta::DiscardTypeahead);

  zelta::ProgramEnded ended = run.Run(tail);
  view->Finish(run.console().screen(), ended);
  if (ended.signal_number != 0) zelta::DieBySignal(ended.signal_number);
  return ended.exit_status;
}
