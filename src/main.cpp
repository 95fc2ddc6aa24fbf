// zelta: brings a nodelist up to date and writes the small list the operator wants.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "driver/check_lists.h"
#include "driver/run_program.h"
#include "support/commands.h"
#include "support/file_system.h"
#include "support/signals.h"
#include "support/terminal.h"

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
  zelta::Text tail = zelta::CommandTail(argc, argv);
  if (tail == "--version") {
    std::fputs("zelta 1.00\n", stdout);
    return 0;
  }
  zelta::InstallSignalHandlers();
  std::unique_ptr<zelta::ScreenView> view = zelta::MakeScreenView();
  zelta::RealFileSystem fs;
  zelta::SystemClock clock;
  zelta::RealCommandRunner commands;
  zelta::ProgramRun run(fs, *view, clock, commands, zelta::DiscardTypeahead);

  zelta::ProgramEnded ended = run.Run(tail);
  view->Finish(run.console().screen());
  if (ended.signal_number != 0) {
    signal(ended.signal_number, SIG_DFL);
    raise(ended.signal_number);
  }
  return ended.exit_status;
}
