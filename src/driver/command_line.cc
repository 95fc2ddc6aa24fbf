#include "driver/command_line.h"

#include <string_view>

namespace zelta {

namespace {

bool FirstArgumentIs(int argc, const char* const* argv, std::string_view option) {
  return argc >= 2 && argv[1] == option;
}

Options ParseCheck(int argc, const char* const* argv) {
  Options options;
  options.check_files.assign(argv + 2, argv + argc);
  options.mode = options.check_files.empty() ? Mode::kCheckUsage : Mode::kCheck;
  return options;
}

}  // namespace

Text CommandTail(int argc, const char* const* argv) {
  Text tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  size_t first = tail.find_first_not_of(' ');
  tail.erase(0, first == Text::npos ? tail.size() : first);
  return tail.substr(0, kMaxCommandTail);
}

Options ParseCommandTail(const Text& tail) {
  Options options;
  // "--help" and "-h" ask for the usage text; they are a request, not a mistake.
  if (tail == "--help" || tail == "-h") {
    options.mode = Mode::kHelp;
  } else if (tail == "--version") {
    options.mode = Mode::kVersion;
  } else if (tail.empty()) {
    options.mode = Mode::kNoNodelist;
  } else {
    options.nodelist_name = tail;
  }
  return options;
}

Options ParseCommandLine(int argc, const char* const* argv) {
  if (FirstArgumentIs(argc, argv, "--check")) return ParseCheck(argc, argv);
  bool quiet = FirstArgumentIs(argc, argv, "--quiet");
  if (quiet) {
    // The option takes the program name's place, which the command tail leaves out.
    --argc;
    ++argv;
  }
  Options options = ParseCommandTail(CommandTail(argc, argv));
  options.quiet = quiet;
  return options;
}

}  // namespace zelta
