// A whole run inside the test process, in the current directory, with a file system that records
// every call and can fault any of them, a fixed clock and a command runner that only records, each
// command ending with status 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "driver/run_program.h"
#include "driver/shell_command.h"
#include "helpers/fault_file_system.h"
#include "screen/terminal.h"

namespace zelta::testing {

// 3 January 2027, 13:45:07: in the first days of a year, a few days after the lists the tests
// make are dated, so that an update takes them as it would in the week they came. Its steady time
// moves only by the run's sleeps, which return at once: a wait takes no time in a test.
class FixedClock : public Clock {
 public:
  std::tm Now() override;
  int64_t SteadyMilliseconds() override { return steady_milliseconds; }
  void Sleep(int64_t milliseconds) override {
    sleeps.push_back(milliseconds);
    steady_milliseconds += milliseconds;
    if (on_sleep) on_sleep();
  }

  int64_t steady_milliseconds = 0;
  std::vector<int64_t> sleeps;
  // What happens in the world while the run sleeps: another run gives its lock up, a signal comes.
  std::function<void()> on_sleep;
};

struct StartedCommand {
  std::string program;
  std::vector<std::string> arguments;
  // The entries put into the run's environment for it.
  Environment extra;
};

class RecordingCommandRunner : public CommandRunner {
 public:
  CommandEnded Start(const std::string& program, const std::vector<std::string>& arguments,
                     const Environment& extra) override {
    started.push_back({program, arguments, extra});
    return {};
  }
  std::vector<StartedCommand> started;
};

class SilentView : public ScreenView {
 public:
  void Update(const Screen&, const DirtyRows&) override {}
  void ShowNow(const Screen&) override {}
  void Suspend(const Screen&) override {}
  void Resume(const Screen&) override {}
  void Finish(const Screen&, const ProgramEnded&) override {}
};

// Everything a run needs, wired together; a test picks the file system, the command runner and
// the view it wants to watch.
template <typename FileSystemType = FaultFileSystem, typename Runner = RecordingCommandRunner,
          typename View = SilentView>
struct RunParts {
  template <typename... FileSystemArguments>
  explicit RunParts(FileSystemArguments&&... arguments)
      : fs(std::forward<FileSystemArguments>(arguments)...) {}

  FileSystemType fs;
  View view;
  FixedClock clock;
  Runner commands;
  ProgramRun program{fs, view, clock, commands};
  RunContext& run = program.context();
  Channels& channels = run.channels;
  Console& console = run.console;

  // Runs zelta with the given command tail.
  ProgramEnded Run(const std::string& command_tail) {
    return program.Run(ParseCommandTail(command_tail));
  }
};

class InProcessRun : public RunParts<> {
 public:
  // The screen as the text view would write it.
  std::string ScreenText() const { return ScreenAsText(console.screen()); }
};

// The header line zelta writes for `nodelist_name` under the fixed clock, CR LF included.
std::string FixedHeader(const std::string& nodelist_name);

}  // namespace zelta::testing
