// The built zelta on a pseudo-terminal, as the job of a small job-control shell: the shell owns the
// terminal's session, zelta runs in a process group of its own (so the stop key can stop it), and
// when zelta stops the shell says so on the terminal and, once the test lets it, brings zelta back
// as `fg` does. Or zelta alone, leading the terminal's session as a program that a terminal window
// starts does: nothing can stop it by the stop key then.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace zelta::testing {

enum class Session { kJobOfAShell, kLeader };

// Empty where a pseudo-terminal can be opened; otherwise what a run on one needs, for a skip.
std::string PseudoTerminalMissing();

class PtyRun {
 public:
  // Starts zelta in `directory` with `arguments`, TERM=xterm, on a terminal of rows x columns.
  PtyRun(const std::string& directory, const std::vector<std::string>& arguments, int rows,
         int columns, Session session = Session::kJobOfAShell);
  ~PtyRun();
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  // zelta's process id, or -1 when it could not be started.
  pid_t pid() const { return pid_; }
  // True once zelta has stopped, within ten seconds.
  bool WaitForStop();
  // What reached the terminal since the last call, without waiting for more.
  std::string ReadAvailable();
  // The shell's lines for the stopped job, then zelta continued in the foreground.
  void Continue();
  // Reads the terminal until zelta has ended (at most 30 seconds, then it is killed) and gives its
  // wait status, or -1 when it had to be killed.
  int WaitForEnd();

  // Everything that reached the terminal so far.
  const std::string& stream() const { return stream_; }

 private:
  bool ReadReport(char& kind, int& value, int timeout_milliseconds);
  // Reads what the terminal holds into the stream.
  void Drain();

  Session session_;
  int master_ = -1;
  int reports_ = -1;   // from the shell: 'S' when zelta stopped, 'E' with its wait status
  int go_ahead_ = -1;  // to the shell: continue zelta
  pid_t shell_ = -1;   // the session's leader: the shell, or zelta itself
  pid_t pid_ = -1;
  std::string stream_;
  size_t handed_out_ = 0;  // how much of the stream ReadAvailable has given
};

struct PtyResult {
  std::string stream;
  int status = -1;  // -1 when the run had to be killed
};

// A whole run on a terminal of rows x columns.
PtyResult RunUnderPty(const std::string& directory, const std::vector<std::string>& arguments,
                      int rows, int columns);

}  // namespace zelta::testing
