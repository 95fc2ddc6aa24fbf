#include "support/commands.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "support/run_error.h"

extern char** environ;

namespace zelta {

void RealCommandRunner::Start(const std::string& program,
                              const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  int failure = posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (failure != 0) throw RunError(ErrorCodeForErrno(failure));
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace zelta
