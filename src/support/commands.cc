#include "support/commands.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>

#include "support/paths.h"
#include "support/run_end.h"
#include "support/run_error.h"

extern char** environ;

namespace zelta {

namespace {

constexpr char kDefaultInterpreter[] = "/bin/sh";

// The keys that signal the foreground job from the terminal: the break key and the quit key.
constexpr int kKeySignals[] = {SIGINT, SIGQUIT};

// Ignores the key signals while it lives and then puts the run's own handling back.
class KeysIgnored {
 public:
  KeysIgnored() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (size_t i = 0; i < std::size(kKeySignals); ++i) {
      sigaction(kKeySignals[i], &ignore, &previous_[i]);
    }
  }
  ~KeysIgnored() {
    for (size_t i = 0; i < std::size(kKeySignals); ++i) {
      sigaction(kKeySignals[i], &previous_[i], nullptr);
    }
  }
  KeysIgnored(const KeysIgnored&) = delete;
  KeysIgnored& operator=(const KeysIgnored&) = delete;
  // True when SIGINT was ignored already, as for a run started in the background of a script.
  bool BreakKeyWasIgnored() const { return previous_[0].sa_handler == SIG_IGN; }
  // The key signals the run itself did not ignore: the command gets their default action.
  void AddNotIgnored(sigset_t& set) const {
    for (size_t i = 0; i < std::size(kKeySignals); ++i) {
      if (previous_[i].sa_handler != SIG_IGN) sigaddset(&set, kKeySignals[i]);
    }
  }

 private:
  struct sigaction previous_[std::size(kKeySignals)] = {};
};

// The spawn attributes for a child that takes the keys with their default action, except those
// the run itself was started with ignored.
class SpawnAttributes {
 public:
  explicit SpawnAttributes(const KeysIgnored& keys) {
    posix_spawnattr_init(&attributes_);
    // zelta ignores SIGPIPE and SIGXFSZ for itself; a command gets the actions every shell
    // command expects.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    keys.AddNotIgnored(defaults);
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

// A command that the break key (or its quit key) ended.
bool BrokenOff(int status) {
  return WIFSIGNALED(status) && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGQUIT);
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
  KeysIgnored keys;
  SpawnAttributes attributes(keys);
  pid_t child = 0;
  int failure =
      posix_spawn(&child, program.c_str(), nullptr, attributes.get(), argv.data(), environ);
  if (failure != 0) throw RunError(ErrorCodeForErrno(failure));
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The operator's break key stopped the command: it was meant for the run as well, which must
  // not go on to the next after-step.
  if (!keys.BreakKeyWasIgnored() && BrokenOff(status)) EndBySignal(SIGINT);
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
  fs.names().ForgetEverything();
}

}  // namespace zelta
