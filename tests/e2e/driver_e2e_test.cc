// The driver and the error trap as the operator meets them: the binary run in a fresh directory.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <map>
#include <regex>

#include "helpers/binary_run.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

const char kBanner[] = "\nZELTA, V1.00\n";

TEST(DriverEndToEnd, NoArgumentShowsUsageAndWritesNothing) {
  // Blanks alone are no name either.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"   "}}) {
    SCOPED_TRACE(arguments.size());
    ScratchDirectory dir;
    BinaryResult result = RunZelta(dir.path(), arguments);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.output, std::string(kBanner) +
                                 "\n\n\nThe correct usage is: ZELTA [nodelist.xxx]\n"
                                 "The nodelist to make small is in brackets.\n");
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(DirectoryContents(dir.path()).empty());
  }
}

TEST(DriverEndToEnd, HelpAndVersion) {
  ScratchDirectory dir;
  BinaryResult help = RunZelta(dir.path(), {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.output.find("The correct usage is: ZELTA [nodelist.xxx]"), std::string::npos);
  for (const char* mode :
       {"\nzelta --update NAME ", "\nzelta --check FILE... ", "\n--quiet ", "\n--max-age DAYS ",
        "\n--wait SECONDS ", "\n--version ", "\n--help, -h "}) {
    EXPECT_NE(help.output.find(mode), std::string::npos) << mode;
  }
  BinaryResult version = RunZelta(dir.path(), {"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.output, "zelta 1.00\n");
  EXPECT_TRUE(DirectoryContents(dir.path()).empty());
}

TEST(DriverEndToEnd, WritesHeaderAndFirstLineBesideALowerCaseNodelist) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", "");
  WriteFile("nodelist.123", CrLf({";A Friday, December 22, 2026 -- Day number 356", ";S"}));
  BinaryResult result = RunZelta(dir.path(), {"nodelist.123"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(ScreenRow(result.output, 17), "Processing Complete. No Errors.");
  std::string small = ReadFile("NODELIST.ZLT");
  std::regex header(SmallListHeaderPattern("nodelist.123") +
                    ";A Friday, December 22, 2026 -- Day number 356\r\n");
  EXPECT_TRUE(std::regex_match(small, header)) << small;
}

// The header carries the local time of the run, and the small list replaces a file of its name in
// any letter case rather than making a second one.
TEST(DriverEndToEnd, HeaderShowsLocalTimeAndTheSmallListReplacesItsOldCopy) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", "");
  WriteFile("NODELIST.123", CrLf({";A first"}));
  WriteFile("nodelist.zlt", "last week's small list\r\n");
  std::time_t before = std::time(nullptr);
  BinaryResult result = RunZelta(dir.path(), {"NODELIST.123"}, {{"TZ", "UTC0"}});
  std::time_t after = std::time(nullptr);
  EXPECT_EQ(result.exit_status, 0);
  std::map<std::string, std::string> files = DirectoryContents(dir.path());
  EXPECT_EQ(files.count("NODELIST.ZLT"), 0u);
  std::string small = files["nodelist.zlt"];
  std::smatch stamp;
  ASSERT_TRUE(std::regex_match(small, stamp,
                               std::regex(";A NODELIST\\.123 (\\d\\d)-(\\d\\d)-(\\d{4}) "
                                          "(\\d\\d):(\\d\\d):(\\d\\d) Do NOT Update this list! "
                                          "Compiled by ZELTA\\.\r\n;A first\r\n")))
      << small;
  std::tm written{};
  written.tm_mon = std::stoi(stamp[1]) - 1;
  written.tm_mday = std::stoi(stamp[2]);
  written.tm_year = std::stoi(stamp[3]) - 1900;
  written.tm_hour = std::stoi(stamp[4]);
  written.tm_min = std::stoi(stamp[5]);
  written.tm_sec = std::stoi(stamp[6]);
  std::time_t when = timegm(&written);
  EXPECT_GE(when, before - 1);
  EXPECT_LE(when, after + 1);
}

// What a successful run writes to standard output when that is no terminal: the whole screen as
// plain text, and nothing on standard error.
TEST(DriverEndToEnd, TextViewOfAWholeRun) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", "");
  WriteFile("NODELIST.123", CrLf({";A first"}));
  BinaryResult result = RunZelta(dir.path(), {"NODELIST.123"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, std::string(kBanner) +
                               "\n"
                               "Checking .CFG\n"
                               "Adding Admin to ZELTA.ZLT\n" +
                               std::string(11, '\n') + "Processing Complete. No Errors.\n");
  EXPECT_EQ(result.errors, "");
}

// For cron: with --quiet first, a run that ends with status 0 prints nothing and does all it does
// without it; any other end prints the screen as usual. After the nodelist name it is part of the
// name.
TEST(DriverEndToEnd, QuietPrintsTheScreenOnlyWhenTheRunFails) {
  struct Case {
    std::vector<std::string> arguments;
    int exit_status;
    bool shown;
  };
  const Case cases[] = {
      {{"--quiet", "NODELIST.123"}, 0, false},
      {{"--quiet", "NODELIST.456"}, 53, true},
      {{"--quiet"}, 2, true},
      {{"--quiet", "--help"}, 0, false},
      {{"NODELIST.123", "--quiet"}, 53, true},
      // A check's report, the same way.
      {{"--quiet", "--check", "NODELIST.123"}, 0, false},
      {{"--quiet", "--check", "NODELIST.123", "NODELIST.456"}, 53, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
    std::vector<std::string> loud = c.arguments;
    if (loud.front() == "--quiet") loud.erase(loud.begin());
    std::map<std::string, std::string> files[2];
    BinaryResult results[2];
    for (int quiet = 0; quiet < 2; ++quiet) {
      ScratchDirectory dir;
      WriteFile("ZELTA.CFG", "");
      WriteFile("NODELIST.123", CrLf({";A first"}));
      results[quiet] = RunZelta(dir.path(), quiet == 1 ? c.arguments : loud);
      files[quiet] = DirectoryContents(dir.path());
    }
    EXPECT_EQ(results[1].exit_status, c.exit_status);
    EXPECT_EQ(results[1].output, c.shown ? results[0].output : "");
    EXPECT_EQ(results[1].errors, "");
    // The small list's header holds the time of the run, which may differ by a second.
    for (auto& contents : files) {
      if (contents.count("NODELIST.ZLT") == 0) continue;
      std::string& small = contents["NODELIST.ZLT"];
      small.erase(0, small.find(" Do NOT"));
    }
    EXPECT_EQ(files[1], files[0]);
  }
}

// Nodelist text that reaches the screen comes out as glyphs: the text output holds no control byte
// but the line feeds that end its rows.
TEST(DriverEndToEnd, ControlBytesFromTheNodelistNeverReachTheOutputRaw) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", "");
  WriteFile("ZELTA.CTL", "");
  WriteFile("NODELIST.123",
            CrLf({";A first", "ZONE\x1b[2J,1,Zone", "Region,1\x1b]0;owned\x07,Region", ",1,Node"}));
  BinaryResult result = RunZelta(dir.path(), {"NODELIST.123"});
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_NE(result.output.find("ZONE←["), std::string::npos) << result.output;
  for (char c : result.output) {
    auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F)) << "raw byte " << int(byte);
  }
}

// A reader of the screen text that has gone away (`zelta ... | head -0`) costs the screen text
// only: the run still completes, its files are written and the status says so.
TEST(DriverEndToEnd, AGoneReaderOfTheScreenDoesNotKillTheRun) {
  ScratchDirectory dir;
  WriteFile("ZELTA.CFG", "");
  WriteFile("NODELIST.123", CrLf({";A first line"}));
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(ZELTA_BINARY, ZELTA_BINARY, "NODELIST.123", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[0]);
  close(out[1]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(ReadFile("NODELIST.ZLT").ends_with(";A first line\r\n"));
}

TEST(DriverEndToEnd, FailuresEndThroughTheTrapWithTheirCode) {
  struct Case {
    const char* name;
    std::string argument;
    std::map<std::string, std::string> files;  // besides an empty ZELTA.CFG
    int exit_status;
    std::string screen_after_checking;  // the rows after "Checking .CFG"
  };
  const std::string missing =
      "\nA required file was not found in current directory. Ensure\n\n"
      "this program and the nodelist are in the same directory.\n";
  auto untrapped = [](const char* code) {
    return std::string(
               "\nAn untrapped error has been encountered. Please report the\n"
               "circumstances so that it may be fixed. Err#= ") +
           code + "\n";
  };
  // The trap names the file its failing operation was on, as the run was given the name, and then
  // what the system said when it refused the call, if a call was refused.
  auto on = [](const std::string& rows, const char* file) { return rows + "File: " + file + "\n"; };
  auto because = [](const std::string& rows, const char* reason) {
    return rows + "Reason: " + reason + "\n";
  };
  const Case cases[] = {
      {"missing nodelist", "NODELIST.123", {}, 53, on(missing, "NODELIST.123")},
      {"nodelist in a missing directory",
       "NODIR/NODELIST.123",
       {},
       76,
       because(on(untrapped("76"), "NODIR/NODELIST.123"), "No such file or directory")},

      {"empty nodelist",
       "NODELIST.123",
       {{"NODELIST.123", ""}},
       62,
       on(untrapped("62"), "NODELIST.123")},
      // The name check comes when the small list's name is formed, after the nodelist's open; a
      // text operation names no file.
      {"name of two characters", "AB", {{"AB", ";A first\r\n"}}, 5, untrapped("5")},
      {"missing name of two characters", "AB", {}, 53, on(missing, "AB")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteFile("ZELTA.CFG", "");
    for (const auto& [name, bytes] : c.files) WriteFile(name, bytes);
    BinaryResult result = RunZelta(dir.path(), {c.argument});
    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_EQ(result.output, std::string(kBanner) + "\nChecking .CFG\n" + c.screen_after_checking);
    EXPECT_EQ(result.errors, "");
    // Not even a small list begun: it takes its name only when complete.
    EXPECT_EQ(DirectoryContents(dir.path()).size(), c.files.size() + 1)
        << "the run left a file behind";
  }
}

// zelta --check reports on standard output, one line a file, shows no screen and writes nothing;
// without a file it shows how it is used.
TEST(DriverEndToEnd, CheckReportsAndEndsWithItsVerdict) {
  ScratchDirectory dir;
  WriteFile("NODELIST.123", CrLf({";A Test list : 44647", "Zone,1,Z", ",2,Node"}));
  WriteFile("NODELIST.124", CrLf({";A Test list : 44647", "Zone,1,Z", ",2,Nods"}));
  struct Case {
    std::vector<std::string> arguments;
    int exit_status;
    std::string output;
  };
  const Case cases[] = {
      {{"--check", "NODELIST.123"}, 0, "NODELIST.123: CRC 44647 stated, 44647 computed: ok\n"},
      {{"--check", "NODELIST.124"},
       1,
       "NODELIST.124: CRC 44647 stated, 24484 computed: does not hold\n"},
      {{"--check", "NODELIST.999"}, 53, "NODELIST.999: cannot be read (error 53)\n"},
      // A name that would set the terminal's title shows its control bytes as the screen does.
      {{"--check", "x\033]0;pwned\007P.LST"}, 53, "x←]0;pwned•P.LST: cannot be read (error 53)\n"},
      {{"--check"},
       2,
       "usage: zelta [--quiet] --check NODELIST [NODEDIFF] | ZELTA.CFG | ZELTA.CTL [NODELIST] "
       "...\n"},
      {{"--quiet", "--check"},
       2,
       "usage: zelta [--quiet] --check NODELIST [NODEDIFF] | ZELTA.CFG | ZELTA.CTL [NODELIST] "
       "...\n"},
  };
  std::map<std::string, std::string> before = DirectoryContents(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.size() > 1 ? c.arguments[1] : "no file");
    BinaryResult result = RunZelta(dir.path(), c.arguments);
    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.errors, "");
  }
  EXPECT_EQ(DirectoryContents(dir.path()), before);
}

// A report that cannot be written ends the check with the code of the failure, whatever the
// check found, and says so on standard error.
TEST(DriverEndToEnd, ACheckWhoseReportCannotBeWrittenFails) {
  ScratchDirectory dir;
  WriteFile("NODELIST.123", CrLf({";A Test list : 44647", "Zone,1,Z", ",2,Node"}));
  WriteFile("NODELIST.124", CrLf({";A Test list : 44647", "Zone,1,Z", ",2,Nods"}));
  for (const char* checked : {"NODELIST.123", "NODELIST.124"}) {
    SCOPED_TRACE(checked);
    RunOptions options;
    options.output_file = "/dev/full";
    BinaryResult result = RunZeltaWith(options, dir.path(), {"--check", checked});
    EXPECT_EQ(result.exit_status, 61);
    EXPECT_EQ(result.errors,
              "zelta --check: the report could not be written (No space left on device)\n");
  }
}

}  // namespace
}  // namespace zelta::testing
