// The README's demonstration: the bundled sample week, run by the built binary in a scratch copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "helpers/binary_run.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

const std::string kSource = ZELTA_SOURCE_DIR;

// The sample's nodediff is applied, the points are added, the hosts are kept, the new full
// nodelist is deleted and the small list takes its name: the settings stay, the new list is small.
// The same week with every file saved by a Linux editor (LF line ends) reads line for line and
// gives the same week; what zelta writes still ends its lines with CR LF.
TEST(SampleEndToEnd, TheWeekOfTheSampleLeavesTheSmallListUnderTheNewName) {
  for (bool linux_line_ends : {false, true}) {
    SCOPED_TRACE(linux_line_ends ? "LF line ends" : "as shipped");
    ScratchDirectory dir;
    std::map<std::string, std::string> sample = DirectoryContents(kSource + "/sample");
    // The weekly set-up has a directory of its own, which the classic week does not touch.
    sample.erase("weekly");
    for (auto& [name, bytes] : sample) {
      if (linux_line_ends) bytes = std::regex_replace(bytes, std::regex("\r\n"), "\n");
      WriteFile(name, bytes);
    }

    BinaryResult result = RunZelta(dir.path(), {"NODELIST.351"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.output, ReadFile(kSource + "/tests/e2e/expected/sample_screen.txt"));

    std::map<std::string, std::string> left = DirectoryContents(dir.path());
    std::map<std::string, std::string> wanted = sample;
    wanted["NODELIST.358"] = left["NODELIST.358"];
    EXPECT_EQ(left, wanted);
    const std::string& small = left["NODELIST.358"];
    size_t header_end = small.find("\r\n") + 2;
    std::regex header(SmallListHeaderPattern("NODELIST.358"));
    EXPECT_TRUE(std::regex_match(small.substr(0, header_end), header)) << small;
    EXPECT_EQ(small.substr(header_end),
              ReadFile(kSource + "/tests/e2e/expected/sample_NODELIST.358.body"));
  }
}

// A day number mistyped in a directory whose settings include a points file: the include finds no
// list to append to and ends the run where it stands, so no list of the points alone is made, the
// small list of last week stays and no after-step runs.
TEST(SampleEndToEnd, AMistypedListNameWithAnIncludeMakesNothing) {
  ScratchDirectory dir;
  std::map<std::string, std::string> sample = DirectoryContents(kSource + "/sample");
  sample.erase("weekly");
  for (const auto& [name, bytes] : sample) WriteFile(name, bytes);
  WriteFile("ZELTA.CFG", "INCLUDE\r\nPOINTS.LST\r\nKEEPHOST\r\nSHELL touch after-steps\r\n");
  ASSERT_EQ(RunZelta(dir.path(), {"NODELIST.351"}).exit_status, 0);
  std::filesystem::remove("after-steps");
  const std::map<std::string, std::string> before = DirectoryContents(dir.path());
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"NODELIST.352"}, {"--quiet", "NODELIST.352"}}) {
    SCOPED_TRACE(arguments.size() == 1 ? "on the screen" : "quiet");
    BinaryResult result = RunZelta(dir.path(), arguments);
    EXPECT_EQ(result.exit_status, 53);
    EXPECT_EQ(result.output,
              "\nZELTA, V1.00\n\nChecking .CFG\nAdding POINTS.LST to NODELIST.352\n\n"
              "A required file was not found in current directory. Ensure\n\n"
              "this program and the nodelist are in the same directory.\nFile: NODELIST.352\n");
    EXPECT_EQ(DirectoryContents(dir.path()), before);
  }
}

// The weekly set-up as the README's first command makes it: the settings of sample/weekly and the
// sample's own list and nodediff beside them.
void WriteWeeklySample() {
  for (const auto& [name, bytes] : DirectoryContents(kSource + "/sample/weekly")) {
    WriteFile(name, bytes);
  }
  for (const char* list : {"NODELIST.351", "NODEDIFF.358"}) {
    WriteFile(list, ReadFile(kSource + "/sample/" + list));
  }
}

// The arguments of the weekly run in the README's first command, as an operator copies them.
std::vector<std::string> ReadmeWeeklyArguments() {
  std::ifstream readme(kSource + "/README.md");
  std::regex weekly_run(R"(build/zelta (--update [^&)]*[^ &)]))");
  std::smatch found;
  for (std::string line; std::getline(readme, line);) {
    if (!line.starts_with("    tools/install-deps program ")) continue;
    if (!std::regex_search(line, found, weekly_run)) break;
    std::istringstream words(found[1].str());
    std::vector<std::string> arguments;
    for (std::string word; words >> word;) arguments.push_back(word);
    return arguments;
  }
  ADD_FAILURE() << "README.md: no --update run in the first set-up command";
  return {};
}

// The weekly sample applies the nodediff, keeps the full list the network's own, writes the small
// list with the points and delivers it by its SHELL line into a directory that line makes; the
// small list is the one the classic week gives. A second run finds nothing to do and changes
// nothing. Its settings give `--check` nothing to say.
TEST(SampleEndToEnd, TheWeeklySampleDeliversTheSmallListByShellAndIsThenUpToDate) {
  ScratchDirectory dir;
  WriteWeeklySample();

  BinaryResult first = RunZelta(dir.path(), ReadmeWeeklyArguments());
  EXPECT_EQ(first.exit_status, 0) << first.output;
  EXPECT_EQ(first.errors, "");
  const std::string small = ReadFile("NODELIST.ZLT");
  EXPECT_EQ(ReadFile("mailer/NODELIST.ZLT"), small);
  EXPECT_EQ(small.substr(small.find("\r\n") + 2),
            ReadFile(kSource + "/tests/e2e/expected/sample_NODELIST.358.body"));
  EXPECT_EQ(ReadFile("NODELIST.358").find("My_Point"), std::string::npos);
  BinaryResult full_list = RunZelta(dir.path(), {"--check", "NODELIST.358"});
  EXPECT_EQ(full_list.exit_status, 0) << full_list.output;

  std::map<std::string, std::string> left = DirectoryContents(dir.path());
  std::map<std::string, std::string> delivered = DirectoryContents(dir.path() + "/mailer");
  BinaryResult second = RunZelta(dir.path(), ReadmeWeeklyArguments());
  EXPECT_EQ(second.exit_status, 0) << second.output;
  EXPECT_NE(second.output.find("NODELIST.358 is up to date."), std::string::npos) << second.output;
  EXPECT_EQ(DirectoryContents(dir.path()), left);
  EXPECT_EQ(DirectoryContents(dir.path() + "/mailer"), delivered);

  BinaryResult settings =
      RunZelta(dir.path(), {"--check", "ZELTA.CFG", "ZELTA.CTL", "NODELIST.351"});
  EXPECT_EQ(settings.exit_status, 0) << settings.output;
}

// libfaketime's preload library where Debian's faketime package puts it; "" where there is none.
std::string FaketimeLibrary() {
  std::vector<std::filesystem::path> places = {"/usr/lib/faketime", "/usr/local/lib/faketime"};
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib", error)) {
    places.push_back(entry.path() / "faketime");
  }
  for (const std::filesystem::path& place : places) {
    if (std::filesystem::exists(place / "libfaketime.so.1", error)) {
      return (place / "libfaketime.so.1").string();
    }
  }
  return "";
}

// The weekly run as the README's first command gives it ends with 0 whenever it is run, long after
// the sample's week: on the first day a list of that week is older than the default limit, and
// decades later. The same run without the README's --max-age ends with 77 at the later date, which
// shows the clock was moved.
TEST(SampleEndToEnd, TheReadmesWeeklyRunOfTheSampleEndsWithZeroOnAnyLaterDate) {
  std::string library = FaketimeLibrary();
  if (library.empty()) GTEST_SKIP() << "needs libfaketime (Debian's faketime package)";
  // The sanitizers' runtime wants to be loaded first; the preloaded clock comes before it.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  std::string sanitizer_options =
      std::string(sanitizer == nullptr ? "" : sanitizer) + ":verify_asan_link_order=0";
  auto run_on = [&](const std::string& date, const std::vector<std::string>& arguments) {
    ScratchDirectory dir;
    WriteWeeklySample();
    return RunZelta(
        dir.path(), arguments,
        {{"LD_PRELOAD", library}, {"FAKETIME", "@" + date}, {"ASAN_OPTIONS", sanitizer_options}});
  };
  for (const char* date : {"2027-01-08 04:30:00", "2040-06-01 04:30:00", "2299-12-31 23:59:00"}) {
    SCOPED_TRACE(date);
    BinaryResult run = run_on(date, ReadmeWeeklyArguments());
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.errors, "");
  }
  BinaryResult without_limit = run_on("2040-06-01 04:30:00", {"--update", "NODELIST"});
  EXPECT_EQ(without_limit.exit_status, 77) << without_limit.output;
  EXPECT_NE(without_limit.output.find("NODELIST.358 is 4908 days old"), std::string::npos)
      << without_limit.output;
}

}  // namespace
}  // namespace zelta::testing
