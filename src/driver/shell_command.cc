#include "driver/shell_command.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/run_error.h"

namespace zelta {

namespace {

constexpr char kDefaultInterpreter[] = "/bin/sh";

// The terminal cursor is shown while a command runs and hidden again afterwards, also when the
// interpreter could not be started.
class CursorShown {
 public:
  explicit CursorShown(Console& console) : console_(console) {
    console_.view().Suspend(console_.screen());
  }
  ~CursorShown() { console_.view().Resume(console_.screen()); }
  CursorShown(const CursorShown&) = delete;
  CursorShown& operator=(const CursorShown&) = delete;

 private:
  Console& console_;
};

}  // namespace

// The spawn reports a failed exec by its errno, but a missing directory on the way gives the same
// ENOENT as a missing file. So the interpreter is looked for first: 53 (kFileNotFound) for a
// missing file, 76 (kPathNotFound) for a missing directory, 75 (kAccessDenied) for a directory.
void CheckInterpreter(FileSystem& fs, const std::string& program) {
  switch (fs.Kind(program)) {
    case EntryKind::kMissing:
      if (fs.Kind(DirectoryOf(program)) != EntryKind::kDirectory) throw RunError(kPathNotFound);
      throw RunError(kFileNotFound);
    case EntryKind::kDirectory:
      throw RunError(kAccessDenied);
    default:
      return;
  }
}

// COMSPEC names the interpreter as a path; it is not looked up in PATH.
std::string CommandInterpreter() {
  const char* comspec = std::getenv("COMSPEC");
  if (comspec == nullptr) return kDefaultInterpreter;
  std::string_view program = comspec;
  program.remove_prefix(std::min(program.find_first_not_of(' '), program.size()));
  return std::string(program);
}

std::vector<std::string> InterpreterArguments(std::string_view command) {
  if (command.empty()) return {};
  return {"-c", std::string(command)};
}

CommandEnded RunCommand(GuardedFileSystem& fs, CommandRunner& runner, Console& console,
                        std::string_view command) {
  // The interpreter would see the command only up to a NUL byte and run something else.
  if (command.find('\0') != std::string_view::npos) throw RunError(kInvalidArgument);
  std::string program = CommandInterpreter();
  std::vector<std::string> arguments = InterpreterArguments(command);
  CursorShown shown(console);
  CommandEnded ended = NamingFile(program, [&] {
    CheckInterpreter(fs, program);
    return fs.Attempt([&] { return runner.Start(program, arguments); });
  });
  fs.names().ForgetEverything();
  return ended;
}

}  // namespace zelta
