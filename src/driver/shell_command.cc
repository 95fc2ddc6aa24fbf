#include "driver/shell_command.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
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
// missing file, 76 (kPathNotFound) for a missing directory, 75 (kAccessDenied) for a directory or
// a file it may not run.
void CheckInterpreter(FileSystem& fs, const std::string& program) {
  switch (fs.Kind(program)) {
    case EntryKind::kMissing:
      if (fs.Kind(DirectoryOf(program)) != EntryKind::kDirectory) throw RunError(kPathNotFound);
      throw RunError(kFileNotFound);
    case EntryKind::kDirectory:
      throw RunError(kAccessDenied);
    default:
      // A file without the right to run it: the spawn would refuse it the same way.
      if (!fs.CanRun(program)) throw RunError(kAccessDenied);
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

namespace {

// The shell's own words: its keywords and the builtins of a POSIX shell, which no PATH holds.
bool IsShellsOwn(std::string_view word) {
  static constexpr std::string_view kOwn[] = {
      "!",     "{",      "}",      "case",  "do",       "done",    "elif",     "else",  "esac",
      "fi",    "for",    "if",     "in",    "then",     "until",   "while",    ".",     ":",
      "[",     "alias",  "bg",     "break", "cd",       "command", "continue", "echo",  "eval",
      "exec",  "exit",   "export", "false", "fg",       "getopts", "hash",     "jobs",  "kill",
      "local", "printf", "pwd",    "read",  "readonly", "return",  "set",      "shift", "test",
      "times", "trap",   "true",   "type",  "ulimit",   "umask",   "unalias",  "unset", "wait",
  };
  return std::find(std::begin(kOwn), std::end(kOwn), word) != std::end(kOwn);
}

// The first word of `command` as the shell reads it, with its quotes and backslashes taken away;
// none when the shell would expand it or the command does not begin with a word or a
// redirection stands first.
std::optional<std::string> FirstWord(std::string_view command) {
  constexpr std::string_view kEnds = " \t\n;&|<>()";
  constexpr std::string_view kExpanded = "$`*?[~=#";
  std::string word;
  size_t at = command.find_first_not_of(" \t");
  for (; at < command.size() && kEnds.find(command[at]) == std::string_view::npos; ++at) {
    char c = command[at];
    if (c == '\\') {
      if (++at < command.size()) word += command[at];
    } else if (c == '\'' || c == '"') {
      size_t end = command.find(c, at + 1);
      if (end == std::string_view::npos) return std::nullopt;
      std::string_view inside = command.substr(at + 1, end - at - 1);
      if (c == '"' && inside.find_first_of("$`\\") != std::string_view::npos) return std::nullopt;
      word += inside;
      at = end;
    } else if (kExpanded.find(c) != std::string_view::npos) {
      return std::nullopt;
    } else {
      word += c;
    }
  }
  // A redirection before the command ("2>/dev/null cp ..."): its number is no command.
  bool redirection = at < command.size() && (command[at] == '<' || command[at] == '>');
  if (word.empty() || redirection) return std::nullopt;
  return word;
}

// The directories the shell searches, in its order; an empty entry is the current directory.
std::vector<std::string> SearchPath() {
  const char* path = std::getenv("PATH");
  // The search path of a shell started without PATH.
  std::string_view entries =
      path != nullptr ? path : "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
  std::vector<std::string> directories;
  for (;;) {
    size_t colon = entries.find(':');
    directories.emplace_back(entries.substr(0, colon));
    if (colon == std::string_view::npos) return directories;
    entries.remove_prefix(colon + 1);
  }
}

// A file the interpreter could start; a directory it cannot search counts as holding none.
bool IsProgramFile(FileSystem& fs, const std::string& path) {
  try {
    return fs.Kind(path) == EntryKind::kRegularFile;
  } catch (const RunError&) {
    return false;
  }
}

std::string FromDirectory(const std::string& directory, const std::string& name) {
  return name.starts_with('/') ? name : PathIn(directory, name);
}

}  // namespace

std::vector<std::string> InterpreterArguments(std::string_view command) {
  if (command.empty()) return {};
  return {"-c", std::string(command)};
}

std::optional<std::string> CommandNotFound(FileSystem& fs, std::string_view command,
                                           const std::string& directory) {
  std::optional<std::string> word = FirstWord(command);
  if (!word || IsShellsOwn(*word)) return std::nullopt;
  if (word->find('/') != std::string::npos) {
    if (IsProgramFile(fs, FromDirectory(directory, *word))) return std::nullopt;
    return word;
  }
  for (const std::string& searched : SearchPath()) {
    if (IsProgramFile(fs, PathIn(FromDirectory(directory, searched), *word))) return std::nullopt;
  }
  return word;
}

CommandEnded RunCommand(GuardedFileSystem& fs, CommandRunner& runner, Console& console,
                        std::string_view command, const Environment& extra) {
  // The interpreter would see the command only up to a NUL byte and run something else.
  if (command.find('\0') != std::string_view::npos) throw RunError(kInvalidArgument);
  std::string program = CommandInterpreter();
  std::vector<std::string> arguments = InterpreterArguments(command);
  CursorShown shown(console);
  CommandEnded ended = NamingFile(program, [&] {
    CheckInterpreter(fs, program);
    return fs.Attempt([&] { return runner.Start(program, arguments, extra); });
  });
  fs.names().ForgetEverything();
  return ended;
}

}  // namespace zelta
