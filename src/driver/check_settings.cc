#include "driver/check_settings.h"

#include <algorithm>
#include <utility>

#include "base/paths.h"
#include "driver/shell_command.h"
#include "files/channel_numbers.h"
#include "nodelist/binkd_file.h"
#include "nodelist/small_list.h"
#include "settings/binkd_line.h"
#include "settings/config_file.h"
#include "settings/selection_file.h"

namespace zelta {

namespace {

// Every line of a settings file as the run's channels read it. The file is closed again before
// anything else is opened: the check reads one file at a time.
std::vector<Text> ReadLines(Channels& channels, const std::string& path) {
  channels.OpenChannel(kCheckChannel, path, OpenMode::kInput);
  std::vector<Text> lines;
  while (!channels.AtEnd(kCheckChannel)) lines.push_back(channels.ReadLine(kCheckChannel));
  channels.CloseChannel(kCheckChannel);
  return lines;
}

// A finding of the configuration file, kept with its line so that all are shown in the file's
// order whichever check found them.
struct Finding {
  size_t index;
  std::string text;
};

std::string Quoted(const Text& line) { return "\"" + line + "\""; }

std::string LineOf(const std::string& path, size_t index) {
  return path + " line " + std::to_string(index + 1);
}

// An include name as a run in the directory of the configuration file `path` opens it; an
// absolute name stays as it is written.
std::string IncludeHostName(const std::string& path, const Text& name) {
  return name.starts_with('/') ? name : PathIn(DirectoryOf(path), name);
}

// The include file as a run in the directory of the configuration file opens it.
std::optional<std::string> IncludeProblem(Channels& channels, const std::string& path,
                                          const Text& name) {
  try {
    channels.OpenChannel(kCheckChannel, IncludeHostName(path, name), OpenMode::kInput);
    channels.CloseChannel(kCheckChannel);
    return std::nullopt;
  } catch (const RunError& error) {
    channels.CloseAll();
    if (error.code() == kFileNotFound) {
      return "the include file " + Quoted(name) +
             " does not exist: the run stops there with error 53";
    }
    return "the include file " + Quoted(name) + " cannot be read (error " +
           std::to_string(error.code()) + "): the run stops there with that error";
  }
}

// The lines that name an include file, as the include scan pairs them; lines.size() for an
// INCLUDE on the last line, which names none.
std::vector<size_t> IncludeNameLines(const std::vector<Text>& lines) {
  std::vector<size_t> names;
  DirectiveReading reading;
  for (size_t i = 0; i < lines.size(); ++i) {
    reading.Judge(lines[i]);
    if (reading.took_include_name()) names.push_back(i);
  }
  if (reading.include_name_next()) names.push_back(lines.size());
  return names;
}

void IncludeFindings(Channels& channels, const std::string& path, const std::vector<Text>& lines,
                     std::vector<Finding>& findings) {
  for (size_t i : IncludeNameLines(lines)) {
    if (i == lines.size()) {
      findings.push_back(
          {i - 1, LineOf(path, i - 1) +
                      ": INCLUDE is the last line, naming no file: the run ends with error 62"});
    } else if (!lines[i].empty()) {
      if (std::optional<std::string> problem = IncludeProblem(channels, path, lines[i])) {
        findings.push_back({i, LineOf(path, i) + ": " + *problem});
      }
    }
  }
}

// Only the first MYNET line is read, and its next line is the net.
void MyNetFindings(const std::string& path, const std::vector<Text>& lines,
                   std::vector<Finding>& findings) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (UpperCase(lines[i]) != "MYNET") continue;
    if (i + 1 == lines.size()) {
      findings.push_back(
          {i, LineOf(path, i) +
                  ": MYNET is the last line, naming no net: the run ends with error 62"});
    }
    return;
  }
}

// A SHELL line runs in the directory of the configuration file, and fails there when the shell
// finds no program by its first word: a DOS command ("copy") or a DOS path.
std::optional<std::string> ShellProblem(Channels& channels, const std::string& path,
                                        const Text& line) {
  if (LeftPart(UpperCase(line), 5) != "SHELL") return std::nullopt;
  if (TextLength(line) == 5) return "the SHELL line names no command: an update ends with 79";
  std::optional<std::string> missing =
      CommandNotFound(channels.fs(), RightPart(line, TextLength(line) - 6), DirectoryOf(path));
  if (!missing) return std::nullopt;
  return "the SHELL command " + Quoted(*missing) +
         (missing->find('/') == std::string::npos ? " is not found on the PATH"
                                                  : " names no program file") +
         ": the command fails";
}

// Each line on its own: a mistyped directive, NOCOMMENTS after the KEEPHOST that ends its scan,
// a SHELL command that is not there.
void LineFindings(Channels& channels, const std::string& path, const std::vector<Text>& lines,
                  std::vector<Finding>& findings) {
  std::optional<size_t> keep_host;
  DirectiveReading reading;
  for (size_t i = 0; i < lines.size(); ++i) {
    Text upper = UpperCase(lines[i]);
    if (std::optional<std::string> mistyped = reading.Judge(lines[i])) {
      findings.push_back({i, path + " " + *mistyped + ": the run ignores the line"});
    } else if (upper == "NOCOMMENTS" && keep_host) {
      findings.push_back({i, LineOf(path, i) + ": NOCOMMENTS after KEEPHOST (line " +
                                 std::to_string(*keep_host + 1) +
                                 ") has no effect: the run keeps the long comments"});
    } else if (std::optional<std::string> problem = ShellProblem(channels, path, lines[i])) {
      findings.push_back({i, LineOf(path, i) + ": " + *problem});
    }
    if (upper == "KEEPHOST" && !keep_host) keep_host = i;
  }
}

// What the binkd file of a BINKD line would replace, as the run refuses it; none when nothing.
std::optional<std::string> ReplacedByBinkdFile(Channels& channels, const std::string& path,
                                               const std::optional<std::string>& list,
                                               const Text& binkd) {
  if (IsSmallListName(binkd)) return "a small list";
  // The settings files stand in the run's directory, beside ZELTA.CFG.
  std::vector<std::pair<std::string, std::string>> others = {
      {path, "the configuration file itself"},
      {PathIn(DirectoryOf(path), kSelectionFileName), "the selection file"}};
  if (list) others.push_back({*list, "the nodelist " + *list});
  for (const auto& [other, what] : others) {
    if (SameFile(channels.fs(), binkd, other)) return what;
  }
  return std::nullopt;
}

// What keeps the run from writing the binkd file `file` names, as it writes it in the list's
// directory; nothing when nothing does.
std::optional<std::string> BinkdFileProblem(Channels& channels, const std::string& path,
                                            const std::optional<std::string>& list,
                                            const Text& file) {
  constexpr std::string_view kNoDirectory =
      "the directory of its binkd file does not exist: the run ends with error 76";
  GuardedFileSystem& fs = channels.fs();
  Text binkd = BinkdFileName(list ? DirectoryOf(*list) : DirectoryOf(path), file);
  try {
    if (std::optional<std::string> replaced = ReplacedByBinkdFile(channels, path, list, binkd)) {
      return "its binkd file would replace " + *replaced + ": the run ends with error 75";
    }
    bool missing = NamingFile(binkd, [&] {
      return fs.Kind(DirectoryOf(fs.names().Resolve(binkd))) != EntryKind::kDirectory;
    });
    if (missing) return std::string(kNoDirectory);
  } catch (const RunError& error) {
    // A name in the binkd file's path that is no directory.
    if (error.code() == kPathNotFound) return std::string(kNoDirectory);
    return "its binkd file cannot be written (error " + std::to_string(error.code()) +
           "): the run ends with that error";
  }
  return std::nullopt;
}

// The run reads the first BINKD line alone.
void BinkdFindings(Channels& channels, const std::string& path,
                   const std::optional<std::string>& list, const std::vector<Text>& lines,
                   std::vector<Finding>& findings) {
  std::optional<size_t> first;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!IsBinkdLine(lines[i])) continue;
    std::string at = LineOf(path, i) + ": " + Quoted(lines[i]);
    if (first) {
      findings.push_back({i, at + " is not read: only the first BINKD line (line " +
                                 std::to_string(*first + 1) + ") is"});
      continue;
    }
    first = i;
    if (std::optional<std::string> problem = BinkdLineProblem(lines[i])) {
      findings.push_back({i, at + " " + *problem +
                                 ": the run writes no binkd file, and an update refuses the line"});
    } else if (std::optional<std::string> problem =
                   BinkdFileProblem(channels, path, list, ParseBinkdLine(lines[i])->file)) {
      findings.push_back({i, at + ": " + *problem});
    }
  }
}

// The include files the configuration file beside the selection file `path` names, that a run
// there would read after the list's own lines; one that is missing or cannot be read is the
// configuration file's finding, and the entries are matched without it.
std::vector<Text> IncludeFilesBeside(Channels& channels, const std::string& path) {
  std::string config = PathIn(DirectoryOf(path), kConfigFileName);
  std::vector<Text> lines;
  try {
    lines = ReadLines(channels, config);
  } catch (const RunError&) {
    channels.CloseAll();
    return {};
  }
  std::vector<Text> files;
  for (size_t i : IncludeNameLines(lines)) {
    if (i == lines.size() || lines[i].empty()) continue;
    if (!IncludeProblem(channels, config, lines[i])) {
      files.push_back(IncludeHostName(config, lines[i]));
    }
  }
  return files;
}

struct Entry {
  size_t index;
  Text text;
  bool matched = false;
};

// Marks each entry that selects a region or host line of the list or of the files read after it,
// read as the pass reads them: the pass's input is on channel 1, where the check reads too.
void MatchEntries(Channels& channels, const std::string& list, std::vector<Text> read_after,
                  std::vector<Entry>& entries) {
  static_assert(kCheckChannel == kNodelistChannel);
  channels.OpenChannel(kCheckChannel, list, OpenMode::kInput);
  PassInput input(channels, std::move(read_after));
  Text line;
  while (!input.AtEnd()) {
    input.ReadLine(line);
    bool region = IsRegionLine(line);
    if (!region && !IsHostLine(line)) continue;
    for (Entry& entry : entries) {
      if (!entry.matched) {
        entry.matched = region ? SelectsRegion(line, entry.text) : SelectsNet(line, entry.text);
      }
    }
  }
  channels.CloseChannel(kCheckChannel);
}

bool EndsInPadding(const Text& text) {
  return !text.empty() && (text.back() == ' ' || text.back() == '\t');
}

}  // namespace

bool IsConfigFile(const std::string& path) {
  return EqualsAnyCase(LastComponent(path), kConfigFileName);
}

bool IsSelectionFile(const std::string& path) {
  return EqualsAnyCase(LastComponent(path), kSelectionFileName);
}

std::vector<std::string> ConfigFindings(Channels& channels, const std::string& path,
                                        const std::optional<std::string>& list) {
  std::vector<Text> lines = ReadLines(channels, path);
  std::vector<Finding> findings;
  LineFindings(channels, path, lines, findings);
  BinkdFindings(channels, path, list, lines, findings);
  IncludeFindings(channels, path, lines, findings);
  MyNetFindings(path, lines, findings);
  // In the file's order, as the operator reads it, whichever check found them.
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.index < b.index; });
  std::vector<std::string> texts;
  for (const Finding& finding : findings) texts.push_back(finding.text);
  return texts;
}

std::vector<std::string> SelectionFindings(Channels& channels, const std::string& path,
                                           const std::optional<std::string>& list) {
  std::vector<Text> lines = ReadLines(channels, path);
  std::vector<Entry> entries;
  size_t index = 0;
  for (; index < lines.size() && !lines[index].empty(); ++index) {
    // A line beginning with ";" matches no region or host line by design: it is a comment.
    if (!lines[index].starts_with(';')) entries.push_back({index, lines[index]});
  }
  std::string matched_in;
  if (list) {
    std::vector<Text> includes = IncludeFilesBeside(channels, path);
    matched_in =
        *list +
        (includes.empty() ? "" : " or the files " + std::string(kConfigFileName) + " includes");
    MatchEntries(channels, *list, std::move(includes), entries);
  }

  std::vector<std::string> findings;
  for (const Entry& entry : entries) {
    std::string finding = LineOf(path, entry.index) + ": " + Quoted(entry.text);
    if (EndsInPadding(entry.text)) {
      finding += entry.text.back() == '\t' ? " ends in a tab" : " ends in a blank";
      finding += ", which the run compares too";
      findings.push_back(finding + (list && !entry.matched ? ": it matches nothing" : ""));
    } else if (list && !entry.matched) {
      findings.push_back(finding + " matches no region or host line of " + matched_in +
                         ": the run keeps nothing for it");
    }
  }
  // The first empty line ends the list: what stands after it is never read.
  for (size_t after = index + 1; after < lines.size(); ++after) {
    if (lines[after].empty()) continue;
    findings.push_back(LineOf(path, after) + ": " + Quoted(lines[after]) +
                       " stands after the empty line " + std::to_string(index + 1) +
                       ": the run never reads it");
  }
  return findings;
}

}  // namespace zelta
