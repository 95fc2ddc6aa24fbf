#include "driver/after_steps.h"

#include <optional>
#include <string>

#include "base/run_end.h"
#include "driver/shell_command.h"
#include "driver/update_run.h"
#include "files/file_deletion.h"
#include "files/name_resolver.h"
#include "nodelist/small_list.h"
#include "settings/config_file.h"

namespace zelta {

namespace {

// The reason stands where the cursor is, and the cursor then goes back, as after a command: the
// next message starts over it.
void ShowReason(Console& console, std::string_view reason) {
  int row = console.screen().row;
  int column = console.screen().column;
  console.PrintText(reason);
  console.EndLine();
  console.MoveCursor(row, column);
}

Text ReasonFor(int code) {
  switch (code) {
    case kFileNotFound:
      return "file not found";
    case kPathNotFound:
      return "directory not found";
    case kAccessDenied:
      return "access denied";
    default:
      return "error" + NumberText(code);
  }
}

// Done by zelta itself rather than a shell, so that no file name is ever read as command syntax.
// Gives the small list's new name when it was renamed.
std::optional<std::string> RenameSmallList(RunContext& run) {
  GuardedFileSystem& fs = run.channels.fs();
  Text small_list = SmallListName(run.nodelist_name);
  std::string target = LastComponent(CutAndUpperCase(run.nodelist_name));
  std::string source = CutAndUpperCase(small_list);
  try {
    source = fs.names().Resolve(small_list);
    std::string directory = DirectoryOf(source);
    // On a file system that tells letter case apart, a file whose name differs from the target
    // only in case still holds that name for the run.
    if (fs.names().MatchInAnyCase(directory, target).has_value()) {
      ShowReason(run.console,
                 LastComponent(source) + " not renamed: " + target + " already exists");
      return std::nullopt;
    }
    std::string renamed = PathIn(directory, target);
    fs.RenameNoReplace(source, renamed);
    return renamed;
  } catch (RunError& error) {
    // The trap has already answered a disk media error, and its fourth one ends the run.
    if (error.code() == kDiskMediaError) {
      error.NameFile(small_list);
      throw;
    }
    ShowReason(run.console, LastComponent(source) + " not renamed: " + ReasonFor(error.code()));
    return std::nullopt;
  }
}

// The names the run gave its lists are on the disk before the first step that could act on them
// (DELETE OLD deletes the full list, RENAME moves the small one, a command may do anything): a
// crash after such a step then never finds a file gone that the run had not yet made safe.
// Without such a step the names need no sync of their own: a lost name leaves the files of last
// week, complete, and the next run makes them again.
class NamesMadeDurable {
 public:
  explicit NamesMadeDurable(RunContext& run) : run_(run) {}
  void BeforeAStep() {
    if (done_) return;
    SyncNameOf(run_, SmallListName(run_.nodelist_name));
    done_ = true;
  }

 private:
  RunContext& run_;
  bool done_ = false;
};

bool IsShellLine(const Text& line) { return LeftPart(UpperCase(line), 5) == "SHELL"; }

// The sixth character is dropped whatever it is; a line of five leaves a negative count.
Text CommandOf(const Text& line) { return RightPart(line, TextLength(line) - 6); }

// The classic run meets such a line only as the negative count it leaves.
bool NamesNoCommand(const Text& line) { return TextLength(line) == 5; }
constexpr char kNamesNoCommand[] = "the line names no command";

Text InterpreterFailure(const RunError& error) {
  return "its interpreter " + error.file() + " did not start (" + ReasonFor(error.code()) + ")";
}

// The day number as the list's name ends in it, three digits; empty for a name that ends
// otherwise, so that a value the run inherited never passes for the day's.
Text DayOfName(const Text& name) {
  Text day = RightPart(name, 3);
  bool digits = TextLength(day) == 3 && day.find_first_not_of("0123456789") == Text::npos;
  return digits ? day : Text();
}

// What a SHELL command is told of the run: the full list and the small list by the names they
// have on the disk, which a command on a file system that tells case apart needs, and the day.
Environment ShellEnvironment(RunContext& run, const Text& small_list) {
  NameResolver& names = run.channels.fs().names();
  auto on_disk = [&](const Text& name) {
    return NamingFile(name, [&] { return names.Resolve(name); });
  };
  return {"ZELTA_LIST=" + on_disk(run.nodelist_name), "ZELTA_SMALL=" + on_disk(small_list),
          "ZELTA_DAY=" + DayOfName(run.nodelist_name)};
}

CommandEnded RunShellCommand(RunContext& run, const Text& line, const Environment& environment) {
  return RunCommand(run.channels.fs(), run.commands, run.console, CommandOf(line), environment);
}

std::optional<Text> HowItEnded(const CommandEnded& ended) {
  if (ended.signal_number != 0) return "ended by signal " + std::to_string(ended.signal_number);
  if (ended.exit_status != 0) return "ended with status " + std::to_string(ended.exit_status);
  return std::nullopt;
}

// The codes by which RunCommand says that the interpreter never started. Any other failure, a disk
// media error that the trap gave up on above all, ends the run as in the classic run.
bool InterpreterNotStarted(const RunError& error) {
  int code = error.code();
  return code == kFileNotFound || code == kPathNotFound || code == kAccessDenied;
}

// How a SHELL line of an update failed, in the words shown after the line; none when its command
// ended with status 0.
std::optional<Text> ShellLineFailure(RunContext& run, const Text& line,
                                     const Environment& environment) {
  if (NamesNoCommand(line)) return kNamesNoCommand;
  try {
    return HowItEnded(RunShellCommand(run, line, environment));
  } catch (const RunError& error) {
    if (!InterpreterNotStarted(error)) throw;
    return InterpreterFailure(error);
  }
}

// An update goes on after a failed after-step, as the classic run goes on after a command that
// fails, so that one broken delivery does not keep the others from being made; the first failure
// is what the operator is shown, once the last step has run.
class FirstFailure {
 public:
  void Note(const Text& line, std::optional<Text> how) {
    if (how && !shown_) shown_ = line + ": " + *how;
  }
  // Nothing that counts on the after-steps having been done may follow a failed one.
  void EndRunIfAny(Console& console) const {
    if (!shown_) return;
    console.EndLine();
    console.PrintText(*shown_);
    console.EndLine();
    ProgramEnd(kAfterStepFailed);
  }

 private:
  std::optional<Text> shown_;
};

void RunShellLine(RunContext& run, const Text& line, const Text& small_list,
                  FirstFailure& failure) {
  Environment environment = ShellEnvironment(run, small_list);
  if (run.after_steps_must_succeed) {
    failure.Note(line, ShellLineFailure(run, line, environment));
  } else {
    // The classic run never asks how a command ended.
    RunShellCommand(run, line, environment);
  }
}

// A SHELL line as the dry run tells of it: the interpreter and its arguments, each quoted, or why
// it could not start.
Text PlannedShellLine(RunContext& run, const Text& line, bool& fails) {
  Text told = "After-step " + line + ": ";
  if (NamesNoCommand(line)) {
    fails = true;
    return told + "would fail: " + kNamesNoCommand;
  }
  std::string program = CommandInterpreter();
  try {
    NamingFile(program, [&] { CheckInterpreter(run.channels.fs(), program); });
  } catch (const RunError& error) {
    if (!InterpreterNotStarted(error)) throw;
    fails = true;
    return told + "would fail: " + InterpreterFailure(error);
  }
  told += "would start " + program;
  for (const std::string& argument : InterpreterArguments(CommandOf(line))) {
    told += " \"" + argument + "\"";
  }
  return told;
}

}  // namespace

std::vector<Text> PlannedAfterSteps(RunContext& run, bool& fails) {
  Channels& channels = run.channels;
  std::vector<Text> planned;
  channels.OpenChannel(kConfigChannel, kConfigFileName, OpenMode::kInput);
  while (!channels.AtEnd(kConfigChannel)) {
    Text line = channels.ReadLine(kConfigChannel);
    if (IsShellLine(line)) planned.push_back(PlannedShellLine(run, line, fails));
  }
  channels.CloseChannel(kConfigChannel);
  return planned;
}

void SyncNameOf(RunContext& run, const Text& file) {
  GuardedFileSystem& fs = run.channels.fs();
  NamingFile(file, [&] { fs.SyncDirectory(DirectoryOf(fs.names().Resolve(file))); });
}

void RunAfterSteps(RunContext& run) {
  Channels& channels = run.channels;
  NamesMadeDurable names(run);
  FirstFailure failure;
  // Where the small list stands: a RENAME moves it.
  Text small_list = SmallListName(run.nodelist_name);
  channels.OpenChannel(kConfigChannel, kConfigFileName, OpenMode::kInput);
  while (!channels.AtEnd(kConfigChannel)) {
    Text line = channels.ReadLine(kConfigChannel);
    Text directive = UpperCase(line);
    if (directive == "DELETE OLD") {
      names.BeforeAStep();
      DeleteFiles(channels.fs(), run.nodelist_name);
    } else if (directive == "RENAME") {
      names.BeforeAStep();
      if (std::optional<std::string> renamed = RenameSmallList(run)) small_list = *renamed;
    } else if (IsShellLine(line)) {
      names.BeforeAStep();
      RunShellLine(run, line, small_list, failure);
    }
  }
  channels.CloseAll();
  failure.EndRunIfAny(run.console);
}

}  // namespace zelta
