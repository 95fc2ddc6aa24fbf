// The SHELL policy of the after-steps: which interpreter runs a command, and how the screen and
// the name cache stand around it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/guarded_file_system.h"
#include "host/process_runner.h"
#include "screen/console.h"

namespace zelta {

// Runs `command` through the command interpreter and waits for it. The interpreter is the value of
// COMSPEC (that exact name) less its leading blanks, or /bin/sh when COMSPEC is not set; it gets
// "-c" and the command, or no argument at all for an empty command. The cursor is shown at the
// program's cursor position meanwhile; the screen model's cursor stays where it was, so later
// output starts there again. A failure to start the interpreter raises its code: 53 (kFileNotFound)
// when it does not exist, 76 (kPathNotFound) when its directory does not, 75 (kAccessDenied) when
// it cannot be run. Says how the interpreter ended; whether that matters is the caller's choice.
// The interpreter's environment is the run's with `extra` put in.
CommandEnded RunCommand(GuardedFileSystem& fs, CommandRunner& runner, Console& console,
                        std::string_view command, const Environment& extra = {});

// The program `command` names, when the interpreter would not find it: its first word as the shell
// reads it, quotes and backslashes taken away, looked for as a file when it holds a "/" and on the
// PATH otherwise, relative names from `directory`, where the run starts its commands. None when
// the program is there, when the word is a builtin or a keyword of the shell, or when the word is
// what the shell makes of "$", "`", "~", a pattern or an assignment, which only the run can tell.
std::optional<std::string> CommandNotFound(FileSystem& fs, std::string_view command,
                                           const std::string& directory);

// The interpreter RunCommand starts, and the arguments it gives it for `command`.
std::string CommandInterpreter();
std::vector<std::string> InterpreterArguments(std::string_view command);

// Raises what RunCommand raises for an interpreter that cannot be started, without starting it.
void CheckInterpreter(FileSystem& fs, const std::string& program);

}  // namespace zelta
