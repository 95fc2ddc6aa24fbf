// zelta: brings a nodelist up to date and writes the small list the operator wants.
#include <cstdio>
#include <memory>
#include <ostream>
#include <sstream>
#include <vector>

#include "base/code_page.h"
#include "driver/check_lists.h"
#include "driver/command_line.h"
#include "driver/run_program.h"
#include "host/file_system.h"
#include "host/process_runner.h"
#include "host/signals.h"
#include "host/standard_output.h"
#include "screen/terminal.h"

namespace {

// Plain lines after the screen, whatever the view, with control bytes shown as --check shows them:
// a name must not steer the terminal that shows it.
void ShowAfterScreen(const std::vector<zelta::Text>& lines) {
  if (lines.empty()) return;
  zelta::StandardOutput shown;
  std::ostream out(&shown);
  for (const zelta::Text& line : lines) out << zelta::WithVisibleControls(line) << '\n';
  out.flush();
}

// A run on the screen: the small list, an update, or the usage screen with the banner.
int RunOnScreen(const zelta::Options& options) {
  zelta::InstallSignalHandlers();
  zelta::SteadyPaceClock pace;
  std::unique_ptr<zelta::ScreenView> view = zelta::MakeScreenView(pace, options.quiet);
  zelta::RealFileSystem fs;
  zelta::SystemClock clock;
  zelta::RealCommandRunner commands;
  zelta::ProgramRun run(fs, *view, clock, commands, zelta::DiscardTypeahead);

  zelta::ProgramEnded ended = run.Run(options);
  view->Finish(run.console().screen(), ended);
  ShowAfterScreen(run.context().after_screen);
  if (ended.signal_number != 0) zelta::DieBySignal(ended.signal_number);
  return ended.exit_status;
}

// A check of nodelists writes nothing and shows no screen: a report line per file, which with
// --quiet is written only when the check does not end with 0. A report that did not reach its
// reader must not pass for a check that holds.
int Check(const zelta::Options& options) {
  zelta::RealFileSystem fs;
  zelta::StandardOutput report;
  std::ostream out(&report);
  int status = 0;
  if (options.quiet) {
    std::ostringstream held;
    status = zelta::CheckLists(fs, options.check_files, held);
    if (status != 0) out << held.str() << std::flush;
  } else {
    status = zelta::CheckLists(fs, options.check_files, out);
  }
  if (report.failure() == 0) return status;
  std::fprintf(stderr, "zelta --check: the report could not be written (%s)\n",
               report.failure_text().c_str());
  return report.failure();
}

}  // namespace

int main(int argc, char** argv) {
  zelta::Options options = zelta::ParseCommandLine(argc, argv);
  switch (options.mode) {
    case zelta::Mode::kCheckUsage:
      std::fputs(zelta::kCheckUsage, stdout);
      return 2;
    case zelta::Mode::kUpdateUsage:
      std::fputs(zelta::kUpdateUsage, stdout);
      return 2;
    case zelta::Mode::kCheck:
      return Check(options);
    case zelta::Mode::kVersion:
      std::fputs("zelta 1.00\n", stdout);
      return 0;
    case zelta::Mode::kSmallList:
    case zelta::Mode::kUpdate:
    case zelta::Mode::kHelp:
    case zelta::Mode::kNoNodelist:
      break;
  }
  return RunOnScreen(options);
}
