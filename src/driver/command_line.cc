#include "driver/command_line.h"

#include <string>
#include <string_view>

namespace zelta {

namespace {

// A limit beyond any list's age: a hundred years and more.
constexpr int kMaxMaxAge = 1'000'000;
// A day: a daily job that has waited longer has lost its turn to the next day's.
constexpr int kMaxWait = 86'400;

bool FirstArgumentIs(int argc, const char* const* argv, std::string_view option) {
  return argc >= 2 && argv[1] == option;
}

// Needs argc of at least 2, which FirstArgumentIs has established; with exactly 2 the range is
// empty and the mode becomes kCheckUsage.
Options ParseCheck(int argc, const char* const* argv) {
  Options options;
  options.check_files.assign(argv + 2, argv + argc);
  options.mode = options.check_files.empty() ? Mode::kCheckUsage : Mode::kCheck;
  return options;
}

// At most seven digits pass, so std::stoi cannot overflow an int: 9999999 passes here and then
// fails against kMaxMaxAge.
bool IsWholeNumber(std::string_view text) {
  return !text.empty() && text.size() <= 7 &&
         text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The whole number after the option at `i`, from 0 to `most`, into `number`; `i` moves onto it.
// False when there is none, or it is no such number.
bool TakeNumber(int argc, const char* const* argv, int& i, int most, int& number) {
  if (++i == argc || !IsWholeNumber(argv[i]) || std::stoi(argv[i]) > most) return false;
  number = std::stoi(argv[i]);
  return true;
}

bool AsksForUpdate(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--update") return true;
  }
  return false;
}

Options ParseUpdate(int argc, const char* const* argv) {
  Options options;
  options.mode = Mode::kUpdateUsage;
  bool named = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument == "--quiet") {
      options.quiet = true;
    } else if (argument == "--max-age") {
      if (!TakeNumber(argc, argv, i, kMaxMaxAge, options.max_age)) return options;
    } else if (argument == "--wait") {
      if (!TakeNumber(argc, argv, i, kMaxWait, options.wait_seconds)) return options;
    } else if (argument == "--dry-run") {
      options.dry_run = true;
    } else if (argument == "--report") {
      options.report = true;
    } else if (argument == "--update") {
      continue;
    } else if (argument.starts_with("--") || argument.empty() || named) {
      return options;
    } else {
      options.update_name = Text(argument);
      named = true;
    }
  }
  if (named) options.mode = Mode::kUpdate;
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
  // A tail of blanks alone becomes empty, which ParseCommandTail reads as kNoNodelist.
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
  if (AsksForUpdate(argc, argv)) return ParseUpdate(argc, argv);
  // Each option takes the program name's place, which the command tail leaves out.
  bool quiet = FirstArgumentIs(argc, argv, "--quiet");
  if (quiet) {
    --argc;
    ++argv;
  }
  bool report = FirstArgumentIs(argc, argv, "--report");
  if (report) {
    --argc;
    ++argv;
  }
  Options options = FirstArgumentIs(argc, argv, "--check")
                        ? ParseCheck(argc, argv)
                        : ParseCommandTail(CommandTail(argc, argv));
  options.quiet = quiet;
  options.report = report && options.mode == Mode::kSmallList;
  return options;
}

}  // namespace zelta
