#include "driver/check_lists.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/code_page.h"
#include "driver/check_settings.h"
#include "files/channel_numbers.h"
#include "files/channels.h"
#include "nodelist/diff_numbers.h"
#include "nodelist/list_crc.h"
#include "nodelist/list_date.h"
#include "nodelist/node_diff.h"

namespace zelta {

namespace {

constexpr int kCheckFailed = 1;

struct Verdict {
  std::string line;
  bool holds = true;
};

Text Judged(bool holds) { return holds ? ": ok" : ": does not hold"; }

// A list converted to LF line ends still holds its CRC once CR LF is put back: it was converted,
// not damaged.
Verdict ListVerdict(const std::string& name, const ListCrc& crc) {
  std::string stated = crc.stated ? "CRC " + FiveDigits(*crc.stated) + " stated" : "no CRC stated";
  std::string line = name + ": " + stated + ", " + FiveDigits(crc.computed) + " computed";
  int checked = crc.computed;
  if (!crc.cr_lf) {
    line += " as stored; line ends not CR LF, with CR LF " + FiveDigits(crc.with_cr_lf);
    checked = crc.with_cr_lf;
  }
  if (!crc.stated) return {line, true};
  bool holds = *crc.stated == checked;
  line += Judged(holds);
  if (holds && !crc.cr_lf) line += ", converted, not damaged";
  return {line, holds};
}

Verdict NodeDiffVerdict(const std::string& diff, const std::string& list, const NodeDiffFit& fit) {
  std::string line = diff + " fits " + list + "; the list it makes states ";
  if (!fit.stated) return {line + "no CRC, " + FiveDigits(fit.computed) + " computed", true};
  bool holds = *fit.stated == fit.computed;
  line += "CRC " + FiveDigits(*fit.stated) + ", " + FiveDigits(fit.computed) + " computed";
  return {line + Judged(holds), holds};
}

// The list a nodediff is for, as its first line names it: by the day number that line states,
// and by the line itself, which a nodediff repeats from its list.
std::string ListNamedBy(const Text& first_line) {
  std::optional<int> day = StatedDayNumber(first_line);
  std::string list = day ? "the list of day " + std::to_string(*day) + ", " : "the list ";
  return list + "\"" + first_line + "\"";
}

// A nodediff that does not fit the list before it fails the check, as the run would end with
// 65 applying it to that list; one with no list before it is only named.
Verdict OtherListVerdict(const std::string& diff, const Text& first_line,
                         const std::optional<std::string>& list_before) {
  std::string line = diff + " is a nodediff of " + ListNamedBy(first_line);
  if (!list_before) return {line + "; not checked without that list before it", true};
  return {line + ", not of " + *list_before, false};
}

class ListChecker {
 public:
  ListChecker(FileSystem& host, std::ostream& out) : fs_(host), channels_(fs_), out_(out) {
    // A FIFO or a device given by mistake would hold the check for ever, or without an end.
    fs_.ReadRegularFilesOnly();
  }

  void Check(const std::string& name) {
    Guarded(name, [&] { Report(Judge(name)); });
  }

  // A BINKD line is judged against `list` when one is named with the file.
  void CheckConfig(const std::string& name, const std::optional<std::string>& list) {
    Guarded(name, [&] { ReportFindings(ConfigFindings(channels_, name, list)); });
  }

  // The entries are matched against `list` when one is named with the file.
  void CheckSelection(const std::string& name, const std::optional<std::string>& list) {
    Guarded(name, [&] {
      ReportFindings(SelectionFindings(channels_, name, list));
      if (!list) Say(name + ": no nodelist named with it; its entries were not matched");
    });
  }

  int exit_status() const { return exit_status_; }

 private:
  // A file whose second line is a command is a nodediff, for the list its first line belongs
  // to; it is checked when that is the list before it. A second copy of the list repeats its
  // first line too, but goes on with no command. A file after a nodediff has no list before it.
  Verdict Judge(const std::string& name) {
    channels_.OpenChannel(kCheckChannel, name, OpenMode::kInput);
    std::vector<Text> lines = TakeFirstLines(channels_, kCheckChannel, 2);
    if (lines.size() == 2 && IsNodeDiffCommand(lines[1])) {
      std::optional<List> list = std::exchange(list_, std::nullopt);
      if (list && lines[0] == list->first_line) return JudgeNodeDiff(name, list->name);
      return OtherListVerdict(name, lines[0], list ? std::optional(list->name) : std::nullopt);
    }
    ListCrc crc = CheckListFile(fs_, name);
    list_ = {name, crc.first_line};
    return ListVerdict(name, crc);
  }

  // A command that reads past the end of a file is a nodediff that does not fit.
  Verdict JudgeNodeDiff(const std::string& diff, const std::string& list) {
    try {
      return NodeDiffVerdict(diff, list, CheckNodeDiff(channels_, diff, list));
    } catch (const RunError& error) {
      if (error.code() != kInputPastEnd) throw;
      channels_.CloseAll();
      return {diff + ": a command reads past the end of " + error.file(), false};
    }
  }

  // Each file is checked on its own: one that is not a regular file or cannot be read gives its
  // line and its code, and the check goes on with the next.
  template <typename Checking>
  void Guarded(const std::string& name, Checking checking) {
    try {
      if (!RegularOrMissing(name)) return NotRegular(name);
      checking();
    } catch (const RunError& error) {
      channels_.CloseAll();
      Unreadable(name, error);
    }
  }

  // One line per finding; any finding fails the check.
  void ReportFindings(const std::vector<std::string>& findings) {
    for (const std::string& finding : findings) Report({finding, false});
  }

  // A name is shown as the operator gave it, but a name with control bytes must not steer the
  // terminal that shows the report.
  void Say(const std::string& line) { out_ << WithVisibleControls(line) << '\n'; }

  void Report(const Verdict& verdict) {
    Say(verdict.line);
    if (!verdict.holds && exit_status_ == 0) exit_status_ = kCheckFailed;
  }

  // A missing file is reported as the open finds it.
  bool RegularOrMissing(const std::string& name) {
    EntryKind kind = NamingFile(name, [&] { return fs_.Kind(fs_.names().Resolve(name)); });
    return kind == EntryKind::kRegularFile || kind == EntryKind::kMissing;
  }

  void NotRegular(const std::string& name) {
    Say(name + ": not a regular file (error " + std::to_string(kAccessDenied) + ")");
    EndsWith(kAccessDenied);
  }

  void Unreadable(const std::string& name, const RunError& error) {
    Say((error.file().empty() ? name : error.file()) + ": cannot be read (error " +
        std::to_string(error.code()) + ")");
    EndsWith(error.code());
  }

  // The check ends with the code of the first file that could not be read, and a file after it is
  // not taken for its nodediff.
  void EndsWith(int code) {
    if (exit_status_ == 0 || exit_status_ == kCheckFailed) exit_status_ = code;
    list_.reset();
  }

  struct List {
    std::string name;
    Text first_line;
  };

  GuardedFileSystem fs_;
  Channels channels_;
  std::ostream& out_;
  std::optional<List> list_;
  int exit_status_ = 0;
};

// The nodelist a settings file is judged against: the next one named after it, else the last one
// named before it.
std::optional<std::string> ListFor(const std::vector<std::string>& names, size_t at) {
  auto is_list = [](const std::string& name) {
    return !IsConfigFile(name) && !IsSelectionFile(name);
  };
  for (size_t i = at + 1; i < names.size(); ++i) {
    if (is_list(names[i])) return names[i];
  }
  for (size_t i = at; i-- > 0;) {
    if (is_list(names[i])) return names[i];
  }
  return std::nullopt;
}

}  // namespace

int CheckLists(FileSystem& host, const std::vector<std::string>& names, std::ostream& out) {
  ListChecker checker(host, out);
  for (size_t i = 0; i < names.size(); ++i) {
    if (IsConfigFile(names[i])) {
      checker.CheckConfig(names[i], ListFor(names, i));
    } else if (IsSelectionFile(names[i])) {
      checker.CheckSelection(names[i], ListFor(names, i));
    } else {
      checker.Check(names[i]);
    }
  }
  out.flush();
  return checker.exit_status();
}

}  // namespace zelta
