#include "support/commands.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "support/paths.h"
#include "support/run_error.h"

extern char** environ;

namespace zelta {

namespace {

constexpr char kDefaultInterpreter[] = "/bin/sh";

// Ignores SIGINT while it lives and then puts the run's own handling back.
class BreakKeyIgnored {
 public:
  BreakKeyIgnored() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &previous_);
  }
  ~BreakKeyIgnored() { sigaction(SIGINT, &previous_, nullptr); }
  BreakKeyIgnored(const BreakKeyIgnored&) = delete;
  BreakKeyIgnored& operator=(const BreakKeyIgnored&) = delete;
  // True when SIGINT was ignored already, as for a run started in the background of a script.
  bool WasIgnored() const { return previous_.sa_handler == SIG_IGN; }

 private:
  struct sigaction previous_ = {};
};

// The spawn attributes for a child that takes the break key with its default action, unless the
// run itself was started with the break key ignored.
class SpawnAttributes {
 public:
  explicit SpawnAttributes(bool break_key_default) {
    posix_spawnattr_init(&attributes_);
    // zelta ignores SIGPIPE for itself; a command gets the action every shell command expects.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    if (break_key_default) sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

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

// The spawn reports a failed exec by its errno, but a missing directory on the way gives the same
// ENOENT as a missing file. So the interpreter is looked for first: 53 for a missing file, 76 for
// a missing directory, 75 for a directory.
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

}  // namespace

void RealCommandRunner::Start(const std::string& program,
                              const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  BreakKeyIgnored ignored;
  SpawnAttributes attributes(!ignored.WasIgnored());
  pid_t child = 0;
  int failure =
      posix_spawn(&child, program.c_str(), nullptr, attributes.get(), argv.data(), environ);
  if (failure != 0) throw RunError(ErrorCodeForErrno(failure));
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

void RunCommand(GuardedFileSystem& fs, CommandRunner& runner, Console& console,
                std::string_view command) {
  // The interpreter would see the command only up to a NUL byte and run something else.
  if (command.find('\0') != std::string_view::npos) throw RunError(kInvalidArgument);
  std::string program = CommandInterpreter();
  std::vector<std::string> arguments;
  if (!command.empty()) arguments = {"-c", std::string(command)};
  CursorShown shown(console);
  NamingFile(program, [&] {
    CheckInterpreter(fs, program);
    fs.Attempt([&] { runner.Start(program, arguments); });
  });
}

}  // namespace zelta
