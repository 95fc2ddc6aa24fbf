// zelta --check: one line per file, the exit status of the whole check, and nothing written.
#include "driver/check_lists.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "helpers/fault_file_system.h"
#include "helpers/real_lists.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

// A list whose first line states the CRC of "Zone,1,Z" and ",2,Node", each with CR LF.
const std::string kHeader = ";A Test list -- Day number 123 : 44647";
const std::string kList = CrLf({kHeader, "Zone,1,Z", ",2,Node"}) + "\x1A";
// Its nodediff: the header replaced by one that states the CRC of the list it makes.
const std::string kNewHeader = ";A Test list -- Day number 130 : 54852";
const std::string kDiff = CrLf({kHeader, "D1", "A1", kNewHeader, "C2", "A1", ",3,New"});

struct CheckResult {
  int exit_status;
  std::vector<std::string> lines;
};

CheckResult Check(const std::vector<std::string>& names, FaultFileSystem& fs) {
  std::ostringstream out;
  int status = CheckLists(fs, names, out);
  CheckResult result{status, {}};
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) result.lines.push_back(line);
  return result;
}

// Files laid out in a fresh directory, the names given to the check, and what it gives.
struct Case {
  const char* name;
  std::map<std::string, std::string> files;
  std::vector<std::string> checked;
  int exit_status;
  std::vector<std::string> lines;
};

// Each case's lines and exit status; the check writes nothing and leaves no file open.
template <size_t n>
void ExpectChecks(const Case (&cases)[n]) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    for (const auto& [name, bytes] : c.files) {
      std::filesystem::path parent = std::filesystem::path(name).parent_path();
      if (!parent.empty()) std::filesystem::create_directories(parent);
      WriteFile(name, bytes);
    }
    std::map<std::string, std::string> before = DirectoryContents(dir.path());
    FaultFileSystem fs;
    CheckResult result = Check(c.checked, fs);
    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_EQ(result.lines, c.lines);
    EXPECT_EQ(DirectoryContents(dir.path()), before);
    for (const RecordedCall& call : fs.calls()) {
      EXPECT_TRUE(call.operation != "write" && call.operation != "open-unnamed") << call.operation;
    }
    EXPECT_EQ(fs.open_handles(), 0u);
  }
}

TEST(CheckLists, OneLinePerFileAndTheExitStatus) {
  const Case cases[] = {
      {"a list that holds",
       {{"NODELIST.123", kList}},
       {"NODELIST.123"},
       0,
       {"NODELIST.123: CRC 44647 stated, 44647 computed: ok"}},
      {"a changed line",
       {{"NODELIST.123", CrLf({kHeader, "Zone,1,Z", ",2,Nods"})}},
       {"NODELIST.123"},
       1,
       {"NODELIST.123: CRC 44647 stated, 24484 computed: does not hold"}},
      {"no CRC stated",
       {{"NODELIST.123", CrLf({";A Test list", "Zone,1,Z", ",2,Node"})}},
       {"nodelist.123"},
       0,
       {"nodelist.123: no CRC stated, 44647 computed"}},
      {"converted to LF",
       {{"NODELIST.123", kHeader + "\nZone,1,Z\n,2,Node\n\x1A"}},
       {"NODELIST.123"},
       0,
       {"NODELIST.123: CRC 44647 stated, 38036 computed as stored; line ends not CR LF, with CR "
        "LF 44647: ok, converted, not damaged"}},
      {"stray line ends are no CR LF",
       {{"NODELIST.123", kHeader + "\r\nZone,1,Z\r\n\n,2,Node\r"}},
       {"NODELIST.123"},
       0,
       {"NODELIST.123: CRC 44647 stated, 22707 computed as stored; line ends not CR LF, with CR "
        "LF 44647: ok, converted, not damaged"}},
      {"an empty file",
       {{"EMPTY.LST", ""}},
       {"EMPTY.LST"},
       0,
       {"EMPTY.LST: no CRC stated, 00000 computed"}},
      {"a nodediff after its list",
       {{"NODELIST.123", kList}, {"NODEDIFF.130", kDiff}},
       {"NODELIST.123", "NODEDIFF.130"},
       0,
       {"NODELIST.123: CRC 44647 stated, 44647 computed: ok",
        "NODEDIFF.130 fits NODELIST.123; the list it makes states CRC 54852, 54852 computed: ok"}},
      {"a nodediff with a changed line",
       {{"NODELIST.123", kList},
        {"NODEDIFF.130", CrLf({kHeader, "D1", "A1", kNewHeader, "C2", "A1", ",3,Bad"})}},
       {"NODELIST.123", "NODEDIFF.130"},
       1,
       {"NODELIST.123: CRC 44647 stated, 44647 computed: ok",
        "NODEDIFF.130 fits NODELIST.123; the list it makes states CRC 54852, 36269 computed: does "
        "not hold"}},
      {"a nodediff cut short",
       {{"NODELIST.123", kList}, {"NODEDIFF.130", CrLf({kHeader, "D1", "A1", kNewHeader, "C5"})}},
       {"NODELIST.123", "NODEDIFF.130"},
       1,
       {"NODELIST.123: CRC 44647 stated, 44647 computed: ok",
        "NODEDIFF.130: a command reads past the end of NODELIST.123"}},
      // A blank or a tab before a count is read past, by the build and by the check alike.
      {"counts after a blank and after a tab",
       {{"NODELIST.123", kList},
        {"BLANK.130", CrLf({kHeader, "D 1", "A 1", kNewHeader, "C 2", "A 1", ",3,New"})},
        {"TAB.130", CrLf({kHeader, "D\t1", "A\t1", kNewHeader, "C\t2", "A\t1", ",3,New"})}},
       {"NODELIST.123", "BLANK.130", "NODELIST.123", "TAB.130"},
       0,
       {"NODELIST.123: CRC 44647 stated, 44647 computed: ok",
        "BLANK.130 fits NODELIST.123; the list it makes states CRC 54852, 54852 computed: ok",
        "NODELIST.123: CRC 44647 stated, 44647 computed: ok",
        "TAB.130 fits NODELIST.123; the list it makes states CRC 54852, 54852 computed: ok"}},
      // A nodediff is known by its second line, and named by its first, whatever stands before.
      {"a nodediff alone, and one after its own nodediff",
       {{"NODELIST.123", kList}, {"NODEDIFF.130", kDiff}},
       {"NODEDIFF.130", "NODELIST.123", "NODEDIFF.130", "NODEDIFF.130"},
       0,
       {"NODEDIFF.130 is a nodediff of the list of day 123, \"" + kHeader +
            "\"; not checked without that list before it",
        "NODELIST.123: CRC 44647 stated, 44647 computed: ok",
        "NODEDIFF.130 fits NODELIST.123; the list it makes states CRC 54852, 54852 computed: ok",
        "NODEDIFF.130 is a nodediff of the list of day 123, \"" + kHeader +
            "\"; not checked without that list before it"}},
      {"a nodediff after another list",
       {{"NODELIST.130", CrLf({kNewHeader, "Zone,1,Z", ",2,Node", ",3,New"})},
        {"NODEDIFF.130", kDiff},
        {"UNDATED.130", CrLf({";A Test list", "D\t1", "C2"})}},
       {"NODELIST.130", "NODEDIFF.130", "NODELIST.130", "UNDATED.130"},
       1,
       {"NODELIST.130: CRC 54852 stated, 54852 computed: ok",
        "NODEDIFF.130 is a nodediff of the list of day 123, \"" + kHeader +
            "\", not of NODELIST.130",
        "NODELIST.130: CRC 54852 stated, 54852 computed: ok",
        "UNDATED.130 is a nodediff of the list \";A Test list\", not of NODELIST.130"}},
      {"a second copy of the list",
       {{"A.123", kList}, {"B.123", kList}},
       {"A.123", "B.123"},
       0,
       {"A.123: CRC 44647 stated, 44647 computed: ok",
        "B.123: CRC 44647 stated, 44647 computed: ok"}},
      // The first file that cannot be read gives the exit status; the others are still checked.
      {"a missing file",
       {{"NODELIST.123", kList}},
       {"MISSING.123", "NODELIST.123", "GONE.123"},
       53,
       {"MISSING.123: cannot be read (error 53)",
        "NODELIST.123: CRC 44647 stated, 44647 computed: ok",
        "GONE.123: cannot be read (error 53)"}},
      {"a directory", {}, {"."}, 75, {".: not a regular file (error 75)"}},
  };
  ExpectChecks(cases);
}

// Each line of ZELTA.CFG that the run would not take as meant is one finding, in the file's order,
// with what the run does with it.
TEST(CheckLists, TheConfigurationFilesFindings) {
  const std::string points = CrLf({",1,Point"});
  const Case cases[] = {
      {"settings as meant",
       {{"ZELTA.CFG", CrLf({"; node 1:260/1", "APPLY DIFF", "INCLUDE", "points.lst", "INCLUDE", "",
                            "NOCOMMENTS", "KEEPHOST", "EXCLUDE 2", "EXCLUDE 9",
                            "SHELL cp NODELIST.ZLT /tmp ", "MYNET", "260"})},
        {"POINTS.LST", points}},
       {"ZELTA.CFG"},
       0,
       {}},
      {"a mistyped directive among comments",
       {{"zelta.cfg", CrLf({"; apply diff ", "APPLY DIFF ", "\tKEEPHOST"})}},
       {"zelta.cfg"},
       1,
       {"zelta.cfg line 2: \"APPLY DIFF \" is not a directive (a blank at its end): the run "
        "ignores the line",
        // The tab is shown by its glyph, as every control byte of the report is.
        "zelta.cfg line 3: \"○KEEPHOST\" is not a directive (a tab at its start): the run "
        "ignores the line"}},
      {"a byte-order mark before the first directive",
       {{"ZELTA.CFG", "\xEF\xBB\xBF" + CrLf({"KEEPHOST"})}},
       {"ZELTA.CFG"},
       1,
       {"ZELTA.CFG line 1: \"KEEPHOST\" is not a directive (a byte-order mark at "
        "the file's start): the run ignores the line"}},
      {"INCLUDE and MYNET as the last line",
       {{"A/ZELTA.CFG", CrLf({"INCLUDE"})}, {"B/ZELTA.CFG", CrLf({"MYNET"})}},
       {"A/ZELTA.CFG", "B/ZELTA.CFG"},
       1,
       {"A/ZELTA.CFG line 1: INCLUDE is the last line, naming no file: the run ends with error 62",
        "B/ZELTA.CFG line 1: MYNET is the last line, naming no net: the run ends with error 62"}},
      // The line after INCLUDE is its file's name, even when it reads "INCLUDE".
      {"include files that are not there, in the file's order",
       {{"ZELTA.CFG", CrLf({"INCLUDE", "INCLUDE", "EXCLUDE 6", "INCLUDE", "POINTS.LST"})}},
       {"ZELTA.CFG"},
       1,
       {"ZELTA.CFG line 2: the include file \"INCLUDE\" does not exist: the run stops there "
        "with error 53",
        "ZELTA.CFG line 3: \"EXCLUDE 6\" is not a directive (EXCLUDE takes one digit, 1 to 5 or "
        "7 to 9: no zone is left out): the run ignores the line",
        "ZELTA.CFG line 5: the include file \"POINTS.LST\" does not exist: the run stops there "
        "with error 53"}},
      // Include files are looked for beside the configuration file, as a run there finds them.
      {"an include file beside the file checked",
       {{"NODES/ZELTA.CFG", CrLf({"INCLUDE", "POINTS.LST"})},
        {"NODES/POINTS.LST", points},
        {"ELSEWHERE/ZELTA.CFG", CrLf({"INCLUDE", "POINTS.LST"})}},
       {"NODES/ZELTA.CFG", "ELSEWHERE/ZELTA.CFG"},
       1,
       {"ELSEWHERE/ZELTA.CFG line 2: the include file \"POINTS.LST\" does not exist: the run "
        "stops there with error 53"}},
      {"exclusions of no zone",
       {{"ZELTA.CFG", CrLf({"EXCLUDE 0", "exclude 10", "EXCLUDE 5", "EXCLUDE"})}},
       {"ZELTA.CFG"},
       1,
       {"ZELTA.CFG line 1: \"EXCLUDE 0\" is not a directive (EXCLUDE takes one digit, 1 to 5 or "
        "7 to 9: no zone is left out): the run ignores the line",
        "ZELTA.CFG line 2: \"exclude 10\" is not a directive (EXCLUDE takes one digit, 1 to 5 "
        "or 7 to 9: no zone is left out): the run ignores the line",
        "ZELTA.CFG line 4: \"EXCLUDE\" is not a directive (EXCLUDE takes one digit, 1 to 5 or 7 "
        "to 9: no zone is left out): the run ignores the line"}},
      // The operand lines of INCLUDE and the first MYNET are names, and a BINKD line carries its
      // arguments.
      {"near misses of directives",
       {{"ZELTA.CFG", CrLf({"INCLUDE POINTS.LST", "Include:", "KEEPHOSTS", "KEEP HOST",
                            "KEEPHOST yes", "INCLUDE", "KEEPHOSTS", "MYNET", "EXCLUDE 6",
                            "BINKD NODELIST.ZLT fidonet", "; KEEPHOSTS"})},
        {"KEEPHOSTS", points}},
       {"ZELTA.CFG"},
       1,
       {"ZELTA.CFG line 1: \"INCLUDE POINTS.LST\" is not a directive (INCLUDE with more on its "
        "line: the file's name goes on the next line): the run ignores the line",
        "ZELTA.CFG line 2: \"Include:\" is not a directive (INCLUDE with a colon after it: the "
        "file's name goes on the next line): the run ignores the line",
        "ZELTA.CFG line 3: \"KEEPHOSTS\" is not a directive (close to KEEPHOST): the run ignores "
        "the line",
        "ZELTA.CFG line 4: \"KEEP HOST\" is not a directive (close to KEEPHOST): the run ignores "
        "the line",
        "ZELTA.CFG line 5: \"KEEPHOST yes\" is not a directive (KEEPHOST with more on its line): "
        "the run ignores the line",
        // No near miss, but a file the BINKD step refuses.
        "ZELTA.CFG line 10: \"BINKD NODELIST.ZLT fidonet\": its binkd file would replace a small "
        "list: the run ends with error 75"}},
      {"NOCOMMENTS after KEEPHOST",
       {{"ZELTA.CFG", CrLf({"KEEPHOST", "nocomments", "KEEPHOST", "NOCOMMENTS"})}},
       {"ZELTA.CFG"},
       1,
       {"ZELTA.CFG line 2: NOCOMMENTS after KEEPHOST (line 1) has no effect: the run keeps the "
        "long comments",
        "ZELTA.CFG line 4: NOCOMMENTS after KEEPHOST (line 1) has no effect: the run keeps the "
        "long comments"}},
      {"with a list and a missing directory",
       {{"ZELTA.CFG", CrLf({"RENAME "})}, {"NODELIST.123", kList}},
       {"ZELTA.CFG", "NODELIST.123", "MISSING/ZELTA.CFG"},
       76,
       {"ZELTA.CFG line 1: \"RENAME \" is not a directive (a blank at its end): the run ignores "
        "the line",
        "NODELIST.123: CRC 44647 stated, 44647 computed: ok",
        "MISSING/ZELTA.CFG: cannot be read (error 76)"}},
  };
  ExpectChecks(cases);
}

// A SHELL command is looked for as the shell would look for it, on the PATH, here only "bin" and
// the current directory, or as a file when it holds a "/"; a DOS command or path is not there.
// The shell's own words and what it expands are left to the run.
TEST(CheckLists, ShellCommandsThatAreNotThere) {
  const char* path = std::getenv("PATH");
  const std::string saved = path != nullptr ? path : "";
  setenv("PATH", "bin:", 1);
  const std::string script = "#!/bin/sh\n";
  const Case cases[] = {
      {"commands that are there, or that the shell makes",
       {{"ZELTA.CFG", CrLf({"SHELL deliver NODELIST.ZLT", "shell 'deliver' x", "SHELL bin/deliver",
                            "SHELL here.sh", "SHELL cd /tmp && copy x", "SHELL \"$HOME/bin/x\"",
                            "SHELL FOO=1 missing", "SHELL ", "SHELL   echo", "SHELL (copy)",
                            "SHELL 2>/dev/null copy x", "SHELL >>log 2>&1 copy x"})},
        {"bin/deliver", script},
        {"here.sh", script}},
       {"ZELTA.CFG"},
       0,
       {}},
      {"DOS commands and paths",
       {{"ZELTA.CFG", CrLf({"SHELL copy NODELIST.ZLT C:\\BINKLEY\\", "SHELL C:\\BT\\BTNC.EXE",
                            "SHELL ./deliver", "INCLUDE", "SHELL del x", "SHELL"})},
        {"SHELL del x", CrLf({",1,Point"})}},
       {"ZELTA.CFG"},
       1,
       {"ZELTA.CFG line 1: the SHELL command \"copy\" is not found on the PATH: the command fails",
        "ZELTA.CFG line 2: the SHELL command \"C:BTBTNC.EXE\" is not found on the PATH: the "
        "command fails",
        "ZELTA.CFG line 3: the SHELL command \"./deliver\" names no program file: the command "
        "fails",
        // An include's name line is read as a directive by the after-steps.
        "ZELTA.CFG line 5: the SHELL command \"del\" is not found on the PATH: the command fails",
        "ZELTA.CFG line 6: the SHELL line names no command: an update ends with 79"}},
      // Relative names are taken from the directory of the file checked, where the run starts them.
      {"beside the file checked",
       {{"NODES/ZELTA.CFG", CrLf({"SHELL deliver", "SHELL ./here.sh"})},
        {"NODES/bin/deliver", script},
        {"NODES/here.sh", script}},
       {"NODES/ZELTA.CFG"},
       0,
       {}},
  };
  ExpectChecks(cases);
  setenv("PATH", saved.c_str(), 1);
}

// ZELTA.CTL against the list named with it: entries that select nothing in it, and the ones the
// run never reads.
TEST(CheckLists, TheSelectionFilesFindings) {
  const std::string list = CrLf({";A small list", "Zone,1,Zone", "Region,13,Region", "Host,260,Net",
                                 ",1,Node", "Host,2601,Net", "region,20,Small", "Host,9,Net"});
  const std::string list_line = "NODELIST.123: no CRC stated, 05612 computed";
  const Case cases[] = {
      {"every entry selects something, in any case, beside a comment",
       {{"ZELTA.CTL", CrLf({"; my nets ", "region,13", "HOST,260,", "host,26"})},
        {"NODELIST.123", list}},
       {"ZELTA.CTL", "NODELIST.123"},
       0,
       {list_line}},
      // "region,20" is no region line: the pass looks for "Region" in this case.
      {"entries that select nothing",
       {{"ZELTA.CTL", CrLf({"HOST,999,", "REGION,20", "HOST,9,", "REGION,1,"})},
        {"NODELIST.123", list}},
       {"ZELTA.CTL", "NODELIST.123"},
       1,
       {"ZELTA.CTL line 1: \"HOST,999,\" matches no region or host line of NODELIST.123: the run "
        "keeps nothing for it",
        "ZELTA.CTL line 2: \"REGION,20\" matches no region or host line of NODELIST.123: the run "
        "keeps nothing for it",
        "ZELTA.CTL line 4: \"REGION,1,\" matches no region or host line of NODELIST.123: the run "
        "keeps nothing for it",
        list_line}},
      {"a trailing blank or tab",
       {{"ZELTA.CTL", CrLf({"HOST,260, ", "REGION,13\t"})}, {"NODELIST.123", list}},
       {"ZELTA.CTL", "NODELIST.123"},
       1,
       {"ZELTA.CTL line 1: \"HOST,260, \" ends in a blank, which the run compares too: it "
        "matches nothing",
        "ZELTA.CTL line 2: \"REGION,13○\" ends in a tab, which the run compares too: it matches "
        "nothing",
        list_line}},
      {"entries after the first empty line",
       {{"ZELTA.CTL", CrLf({"HOST,260,", "", "HOST,9,", "", "NOT,A,NET"})}, {"NODELIST.123", list}},
       {"ZELTA.CTL", "NODELIST.123"},
       1,
       {"ZELTA.CTL line 3: \"HOST,9,\" stands after the empty line 2: the run never reads it",
        "ZELTA.CTL line 5: \"NOT,A,NET\" stands after the empty line 2: the run never reads it",
        list_line}},
      // The list named before it serves when none follows; with none at all, only the file itself
      // is judged, and the check says what it left out.
      {"the list named before it",
       {{"NODELIST.123", list}, {"zelta.ctl", CrLf({"HOST,999,"})}},
       {"NODELIST.123", "zelta.ctl"},
       1,
       {list_line,
        "zelta.ctl line 1: \"HOST,999,\" matches no region or host line of NODELIST.123: the run "
        "keeps nothing for it"}},
      {"no list",
       {{"ZELTA.CTL", CrLf({"HOST,999,", "", "HOST,9,"})}},
       {"ZELTA.CTL"},
       1,
       {"ZELTA.CTL line 3: \"HOST,9,\" stands after the empty line 2: the run never reads it",
        "ZELTA.CTL: no nodelist named with it; its entries were not matched"}},
      // The pass reads the include files after the list's own lines: an entry that selects their
      // net keeps it. One that is not there is the configuration file's finding.
      {"the include files of the configuration file beside it",
       {{"ZELTA.CTL", CrLf({"HOST,99,", "HOST,98,"})},
        {"ZELTA.CFG", CrLf({"INCLUDE", "POINTS.LST", "INCLUDE", "GONE.LST", "INCLUDE"})},
        {"POINTS.LST", CrLf({"Host,99,Points", ",1,Point"})},
        {"NODELIST.123", list}},
       {"ZELTA.CTL", "NODELIST.123"},
       1,
       {"ZELTA.CTL line 2: \"HOST,98,\" matches no region or host line of NODELIST.123 or the "
        "files ZELTA.CFG includes: the run keeps nothing for it",
        list_line}},
      {"a list that is not there",
       {{"ZELTA.CTL", CrLf({"HOST,999,"})}},
       {"ZELTA.CTL", "GONE.123"},
       53,
       {"GONE.123: cannot be read (error 53)", "GONE.123: cannot be read (error 53)"}},
  };
  ExpectChecks(cases);
}

// The BINKD line: what it must name, the first one alone read, and a file name that would replace
// the list, a small list or a settings file, judged against the list named with it.
TEST(CheckLists, TheBinkdLinesFindings) {
  const Case cases[] = {
      {"a line as meant, in any case, with the list",
       {{"ZELTA.CFG", CrLf({"binkd binkd.inc fidonet"})}, {"NODELIST.123", kList}},
       {"ZELTA.CFG", "NODELIST.123"},
       0,
       {"NODELIST.123: CRC 44647 stated, 44647 computed: ok"}},
      {"no file, no domain, a domain binkd refuses, a later line",
       {{"A/ZELTA.CFG", CrLf({"BINKD"})},
        {"B/ZELTA.CFG", CrLf({"BINKD\tbinkd.inc"})},
        {"C/ZELTA.CFG", CrLf({"BINKD binkd.inc fido#net", "BINKD binkd.inc fidonet"})},
        {"D/ZELTA.CFG", CrLf({"BINKD binkd.inc fidonet extra"})}},
       {"A/ZELTA.CFG", "B/ZELTA.CFG", "C/ZELTA.CFG", "D/ZELTA.CFG"},
       1,
       {"A/ZELTA.CFG line 1: \"BINKD\" names no file and no domain: the run writes no binkd "
        "file, and an update refuses the line",
        "B/ZELTA.CFG line 1: \"BINKD○binkd.inc\" names no domain: the run writes no binkd file, "
        "and an update refuses the line",
        "C/ZELTA.CFG line 1: \"BINKD binkd.inc fido#net\" names the domain \"fido#net\", which "
        "is not a domain name binkd takes (letters, digits, \".\", \"-\" and \"_\", up to 32): "
        "the run writes no binkd file, and an update refuses the line",
        "C/ZELTA.CFG line 2: \"BINKD binkd.inc fidonet\" is not read: only the first BINKD "
        "line (line 1) is",
        "D/ZELTA.CFG line 1: \"BINKD binkd.inc fidonet extra\" holds more than a file and a "
        "domain: the run writes no binkd file, and an update refuses the line"}},
      {"the list's own name, in its directory and in any case",
       {{"ZELTA.CFG", CrLf({"BINKD nodelist.123 fidonet"})}, {"NL/NODELIST.123", kList}},
       {"ZELTA.CFG", "NL/NODELIST.123"},
       1,
       {"ZELTA.CFG line 1: \"BINKD nodelist.123 fidonet\": its binkd file would replace the "
        "nodelist NL/NODELIST.123: the run ends with error 75",
        "NL/NODELIST.123: CRC 44647 stated, 44647 computed: ok"}},
      {"a small list's name, with a list or without",
       {{"ZELTA.CFG", CrLf({"BINKD NODELIST.zlt fidonet"})}, {"NODELIST.123", kList}},
       {"NODELIST.123", "ZELTA.CFG"},
       1,
       {"NODELIST.123: CRC 44647 stated, 44647 computed: ok",
        "ZELTA.CFG line 1: \"BINKD NODELIST.zlt fidonet\": its binkd file would replace a small "
        "list: the run ends with error 75"}},
      {"the settings files",
       {{"A/ZELTA.CFG", CrLf({"BINKD zelta.cfg fidonet"})},
        {"B/ZELTA.CFG", CrLf({"BINKD ZELTA.CTL fidonet"})}},
       {"A/ZELTA.CFG", "B/ZELTA.CFG"},
       1,
       {"A/ZELTA.CFG line 1: \"BINKD zelta.cfg fidonet\": its binkd file would replace the "
        "configuration file itself: the run ends with error 75",
        "B/ZELTA.CFG line 1: \"BINKD ZELTA.CTL fidonet\": its binkd file would replace the "
        "selection file: the run ends with error 75"}},
      // Looked for in the list's directory, as the run writes it there.
      {"the binkd file's directory in the list's",
       {{"ZELTA.CFG", CrLf({"BINKD binkd/fido.inc fidonet"})},
        {"NL/NODELIST.123", kList},
        {"NL/BINKD/OLD.INC", ""}},
       {"ZELTA.CFG", "NL/NODELIST.123"},
       0,
       {"NL/NODELIST.123: CRC 44647 stated, 44647 computed: ok"}},
      {"the binkd file's directory missing: a file has its name",
       {{"ZELTA.CFG", CrLf({"BINKD binkd/fido.inc fidonet"})}, {"BINKD", "a file"}},
       {"ZELTA.CFG"},
       1,
       {"ZELTA.CFG line 1: \"BINKD binkd/fido.inc fidonet\": the directory of its binkd file "
        "does not exist: the run ends with error 76"}},
      {"blanks before the word make no BINKD line",
       {{"ZELTA.CFG", CrLf({" BINKD binkd.inc fidonet"})}},
       {"ZELTA.CFG"},
       1,
       {"ZELTA.CFG line 1: \" BINKD binkd.inc fidonet\" is not a directive (a blank at its "
        "start): the run ignores the line"}},
  };
  ExpectChecks(cases);
}

// Every real list states a CRC that holds, once CR LF is put back where it was converted, but the
// hand-edited one; every real nodediff, alone, is named by the day of its list. A nodediff fits
// its own list and makes one that holds, and is named a nodediff of its own list after the next.
TEST(CheckLists, TheRealLists) {
  const std::filesystem::path data = ZELTA_SHARED_DATA;
  NEEDS_REAL_LISTS(data);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
    std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name == "README.md") continue;
    SCOPED_TRACE(entry.path().string());
    bool nodediff = name.find("diff") != std::string::npos || name.starts_with("tqwnet.d");
    bool hand_edited = entry.path().string().find("hand-edited") != std::string::npos;
    FaultFileSystem fs;
    CheckResult result = Check({entry.path().string()}, fs);
    EXPECT_EQ(result.exit_status, hand_edited ? 1 : 0) << result.lines.at(0);
    if (nodediff) {
      EXPECT_TRUE(result.lines.at(0).starts_with(entry.path().string() +
                                                 " is a nodediff of the list of day "))
          << result.lines[0];
    }
  }
  const std::filesystem::path tqwnet = data / "chains" / "tqwnet_325-002";
  FaultFileSystem tqwnet_fs;
  CheckResult swapped =
      Check({(tqwnet / "tqwnet.346").string(), (tqwnet / "tqwnet.d46").string()}, tqwnet_fs);
  EXPECT_EQ(swapped.exit_status, 1);
  EXPECT_EQ(swapped.lines.at(1),
            (tqwnet / "tqwnet.d46").string() +
                " is a nodediff of the list of day 339, \";A tqwnet Nodelist for Friday, December "
                "5, 2025 -- Day number 339 : 52385\", not of " +
                (tqwnet / "tqwnet.346").string());
  const std::filesystem::path chain = data / "chains" / "fidonet_362-003";
  FaultFileSystem fs;
  CheckResult result =
      Check({(chain / "nodelist.362").string(), (chain / "nodediff.003").string()}, fs);
  EXPECT_EQ(result.exit_status, 0);
  ASSERT_EQ(result.lines.size(), 2u);
  EXPECT_TRUE(result.lines[1].ends_with("; the list it makes states CRC 02616, 02616 computed: ok"))
      << result.lines[1];
}

}  // namespace
}  // namespace zelta::testing
