#include "host/process_runner.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <iterator>
#include <string_view>

#include "base/run_end.h"
#include "base/run_error.h"
#include "host/system_error.h"

extern char** environ;

namespace zelta {

namespace {

// The keys that signal the foreground job from the terminal: the break key and the quit key.
constexpr int kKeySignals[] = {SIGINT, SIGQUIT};

// An action that only sets the signal's disposition: SIG_IGN or SIG_DFL, nothing blocked.
struct sigaction DispositionOf(void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  return action;
}

// Ignores the key signals while it lives and then puts the run's own handling back.
class KeysIgnored {
 public:
  KeysIgnored() {
    struct sigaction ignore = DispositionOf(SIG_IGN);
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

// A run started with SIGCHLD ignored, as some daemons start their jobs, would have its children
// reaped by the system and never learn how a command ended: while one runs, SIGCHLD has its
// default action, which the command inherits as every command expects.
class ChildStatusKept {
 public:
  ChildStatusKept() {
    struct sigaction default_action = DispositionOf(SIG_DFL);
    sigaction(SIGCHLD, &default_action, &previous_);
  }
  ~ChildStatusKept() { sigaction(SIGCHLD, &previous_, nullptr); }
  ChildStatusKept(const ChildStatusKept&) = delete;
  ChildStatusKept& operator=(const ChildStatusKept&) = delete;

 private:
  struct sigaction previous_ = {};
};

CommandEnded EndedBy(int status) {
  if (WIFSIGNALED(status)) return {0, WTERMSIG(status)};
  return {WEXITSTATUS(status), 0};
}

// A command that the break key (or its quit key) ended.
bool BrokenOff(int status) {
  return WIFSIGNALED(status) && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGQUIT);
}

// The variable's name of an entry "NAME=value", "=" included.
std::string_view NameOf(std::string_view entry) { return entry.substr(0, entry.find('=') + 1); }

// The run's environment less the variables `extra` sets, then `extra`: a command sees each name
// once, with the value the run gives it.
std::vector<char*> EnvironmentWith(const Environment& extra) {
  std::vector<char*> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool replaced = false;
    for (const std::string& put : extra) replaced = replaced || NameOf(*entry) == NameOf(put);
    if (!replaced) entries.push_back(*entry);
  }
  for (const std::string& put : extra) entries.push_back(const_cast<char*>(put.c_str()));
  entries.push_back(nullptr);
  return entries;
}

}  // namespace

CommandEnded RealCommandRunner::Start(const std::string& program,
                                      const std::vector<std::string>& arguments,
                                      const Environment& extra) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  KeysIgnored keys;
  ChildStatusKept status_kept;
  SpawnAttributes attributes(keys);
  std::vector<char*> environment = EnvironmentWith(extra);
  pid_t child = 0;
  int failure = posix_spawn(&child, program.c_str(), nullptr, attributes.get(), argv.data(),
                            environment.data());
  if (failure != 0) throw SystemError(failure);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The operator's break key stopped the command: it was meant for the run as well, which must
  // not go on to the next after-step.
  if (!keys.BreakKeyWasIgnored() && BrokenOff(status)) EndBySignal(SIGINT);
  return EndedBy(status);
}

}  // namespace zelta
