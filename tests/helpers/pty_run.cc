#include "helpers/pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace zelta::testing {

namespace {

struct Report {
  char kind;  // 'P' zelta's process id, 'S' zelta stopped, 'E' zelta's wait status
  int value;
};

void SendReport(int fd, char kind, int value) {
  Report report{kind, value};
  (void)!write(fd, &report, sizeof report);
}

[[noreturn]] void StartZelta(const std::string& directory,
                             const std::vector<std::string>& arguments) {
  signal(SIGTTOU, SIG_DFL);
  setenv("TERM", "xterm", 1);
  if (chdir(directory.c_str()) != 0) _exit(126);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(ZELTA_BINARY));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(ZELTA_BINARY, argv.data());
  _exit(127);
}

// The shell's side, in the process that leads the terminal's session. Its lines for a stopped job
// go where a shell's would, below the screen's progress rows.
[[noreturn]] void RunShell(const std::string& directory, const std::vector<std::string>& arguments,
                           int reports, int go_ahead) {
  signal(SIGTTOU, SIG_IGN);  // so that the shell may take the terminal back from its job
  pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    StartZelta(directory, arguments);
  }
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  SendReport(reports, 'P', job);
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      _exit(1);
    }
    if (!WIFSTOPPED(status)) {
      SendReport(reports, 'E', status);
      _exit(0);
    }
    SendReport(reports, 'S', WSTOPSIG(status));
    char go = 0;
    if (read(go_ahead, &go, 1) != 1) _exit(1);
    tcsetpgrp(STDIN_FILENO, getpgrp());
    const char lines[] = "\x1b[20H[1]+  Stopped      zelta\x1b[21H$ fg\x1b[22Hzelta";
    (void)!write(STDOUT_FILENO, lines, sizeof lines - 1);
    tcsetpgrp(STDIN_FILENO, job);
    kill(-job, SIGCONT);  // to the whole job, a command it waits for included
  }
}

// A session leader's own process group has no parent outside it in the session: the kernel drops a
// stop key sent to it.
[[noreturn]] void RunLeader(const std::string& directory, const std::vector<std::string>& arguments,
                            int reports) {
  SendReport(reports, 'P', getpid());
  fcntl(reports, F_SETFD, FD_CLOEXEC);  // the end is seen by the test's own wait for zelta
  StartZelta(directory, arguments);
}

}  // namespace

std::string PseudoTerminalMissing() {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    return std::string("needs a pseudo-terminal (/dev/ptmx, /dev/pts mounted): ") +
           std::strerror(errno);
  }
  close(master);
  close(slave);
  return "";
}

PtyRun::PtyRun(const std::string& directory, const std::vector<std::string>& arguments, int rows,
               int columns, Session session)
    : session_(session) {
  int reports[2];
  int go_ahead[2];
  if (pipe(reports) != 0) return;
  if (pipe(go_ahead) != 0) {
    close(reports[0]);
    close(reports[1]);
    return;
  }
  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  shell_ = forkpty(&master_, nullptr, nullptr, &size);
  if (shell_ == 0) {
    close(reports[0]);
    close(go_ahead[1]);
    if (session == Session::kLeader) RunLeader(directory, arguments, reports[1]);
    RunShell(directory, arguments, reports[1], go_ahead[0]);
  }
  close(reports[1]);
  close(go_ahead[0]);
  reports_ = reports[0];
  go_ahead_ = go_ahead[1];
  char kind = 0;
  int value = 0;
  if (shell_ > 0 && ReadReport(kind, value, 10000) && kind == 'P') pid_ = value;
}

PtyRun::~PtyRun() {
  if (shell_ > 0 && waitpid(shell_, nullptr, WNOHANG) == 0) {
    if (pid_ > 0) kill(pid_, SIGKILL);
    kill(shell_, SIGKILL);
    waitpid(shell_, nullptr, 0);
  }
  for (int fd : {master_, reports_, go_ahead_}) {
    if (fd >= 0) close(fd);
  }
}

// The terminal is read while waiting, so that zelta never waits on a full one.
bool PtyRun::ReadReport(char& kind, int& value, int timeout_milliseconds) {
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_milliseconds);
  while (std::chrono::steady_clock::now() < deadline) {
    struct pollfd ready[2] = {{reports_, POLLIN, 0}, {master_, POLLIN, 0}};
    if (poll(ready, 2, 50) <= 0) continue;
    if (ready[1].revents & POLLIN) Drain();
    if (ready[0].revents & (POLLIN | POLLHUP)) {
      Report report{};
      if (read(reports_, &report, sizeof report) != sizeof report) return false;
      kind = report.kind;
      value = report.value;
      return true;
    }
  }
  return false;
}

bool PtyRun::WaitForStop() {
  char kind = 0;
  int value = 0;
  return ReadReport(kind, value, 10000) && kind == 'S';
}

std::string PtyRun::ReadAvailable() {
  Drain();
  std::string fresh = stream_.substr(handed_out_);
  handed_out_ = stream_.size();
  return fresh;
}

void PtyRun::Drain() {
  for (;;) {
    struct pollfd ready = {master_, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0 || !(ready.revents & POLLIN)) break;
    char buffer[4096];
    ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once every holder of the terminal has gone
    stream_.append(buffer, static_cast<size_t>(got));
  }
}

void PtyRun::Continue() { (void)!write(go_ahead_, "g", 1); }

int PtyRun::WaitForEnd() {
  char kind = 0;
  int value = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (session_ == Session::kLeader && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(shell_, &status, WNOHANG) == shell_) {
      Drain();
      return status;
    }
    struct pollfd ready = {master_, POLLIN, 0};
    if (poll(&ready, 1, 50) > 0) Drain();
  }
  while (std::chrono::steady_clock::now() < deadline) {
    if (!ReadReport(kind, value, 1000)) {
      if (waitpid(shell_, nullptr, WNOHANG) != 0) return -1;  // the shell went without a report
      continue;
    }
    if (kind != 'E') continue;
    // The shell leaves once it has reported; its end closes the terminal's last holder.
    waitpid(shell_, nullptr, 0);
    Drain();
    return value;
  }
  return -1;
}

PtyResult RunUnderPty(const std::string& directory, const std::vector<std::string>& arguments,
                      int rows, int columns) {
  PtyRun run(directory, arguments, rows, columns);
  int status = run.WaitForEnd();
  return {run.stream(), status};
}

}  // namespace zelta::testing
