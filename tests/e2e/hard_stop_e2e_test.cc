// The weekly cycle stopped the hard ways, from outside: a real full disk at every point of the run
// and kill -9 at many moments. Afterwards every file is in a state the operator knows.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "helpers/binary_run.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

// A made-up week large enough that each step of the run takes many writes: a nodediff that
// replaces the first line and keeps the rest, an include file of points, and the full cycle.
struct Week {
  std::map<std::string, std::string> files;
  std::string new_list;         // NODELIST.358 as the nodediff makes it
  std::string points;           // what INCLUDE appends, before the end mark
  std::set<std::string> fixed;  // files no run may change
};

Week MakeWeek(int nodes) {
  std::vector<std::string> old_lines = {";A Made-up list for Friday, December 17, 2026"};
  old_lines.push_back("Zone,1,Zone_One,Town,Coordinator,1-555-555-0100,9600,CM");
  for (int region = 10; region < 13; ++region) {
    old_lines.push_back("Region," + std::to_string(region) + ",Region,Town,Coord,1-555,9600");
    for (int net = 0; net < 4; ++net) {
      old_lines.push_back("Host," + std::to_string(region * 10 + net) + ",Net,Town,Coord,1-5,96");
      for (int node = 1; node <= nodes; ++node) {
        old_lines.push_back("," + std::to_string(node) + ",Node_" + std::to_string(node) +
                            ",Town,Sysop_Name,1-555-555-0199,9600,CM,XA");
      }
    }
  }
  const std::string new_header = ";A Made-up list for Friday, December 24, 2026";
  Week week;
  std::vector<std::string> new_lines = old_lines;
  new_lines[0] = new_header;
  // The nodediff's commands write lines only: the new list has no end mark.
  week.new_list = CrLf(new_lines);
  std::vector<std::string> points = {";S Local points"};
  // Several pages of them, so that a full disk can come in the middle of the include.
  for (int point = 1; point <= 4 * nodes; ++point) {
    points.push_back(",1" + std::to_string(point) + ",Point,Town,Operator,-Unpublished-,300");
  }
  week.points = CrLf(points);
  week.files = {
      {"NODELIST.351", CrLf(old_lines) + "\x1A"},
      {"NODEDIFF.358",
       CrLf({old_lines[0], "D1", "A1", new_header, "C" + std::to_string(old_lines.size() - 1)}) +
           "\x1A"},
      {"POINTS.LST", week.points},
      {"ZELTA.CFG",
       CrLf({"APPLY DIFF", "INCLUDE", "POINTS.LST", "KEEPHOST", "DELETE OLD", "RENAME"})},
      {"ZELTA.CTL", CrLf({"REGION,11", "HOST,120"})},
  };
  week.fixed = {"NODELIST.351", "NODEDIFF.358", "POINTS.LST", "ZELTA.CFG", "ZELTA.CTL"};
  return week;
}

// The small list carries the time of its run in its header line; the rest is compared.
std::string WithoutHeader(const std::string& small_list) {
  return small_list.substr(small_list.find("\r\n") + 2);
}

struct Reference {
  std::string small_list;  // without its header
};

Reference CompleteRun(const Week& week) {
  ScratchDirectory dir;
  for (const auto& [name, bytes] : week.files) WriteFile(name, bytes);
  BinaryResult result = RunZelta(dir.path(), {"NODELIST.351"});
  EXPECT_EQ(result.exit_status, 0) << result.output;
  return {WithoutHeader(ReadFile("NODELIST.358"))};
}

// What stands in the directory after a run that ended anywhere, as one of the states the cycle
// goes through: the fixed files as they were; the new nodelist missing, complete, complete with the
// whole include, deleted or replaced by the complete small list; the small list missing or
// complete; nothing else. An unknown state is named "unknown: ...".
std::string StateOf(const Week& week, const Reference& reference,
                    const std::map<std::string, std::string>& left) {
  for (const std::string& name : week.fixed) {
    auto found = left.find(name);
    if (found == left.end() || found->second != week.files.at(name)) {
      return "unknown: " + name + " changed";
    }
  }
  auto is_small = [&](const std::string& bytes) {
    return bytes.starts_with(";A NODELIST.358 ") && WithoutHeader(bytes) == reference.small_list;
  };
  // A reader of the list stops at its first end mark: an include cut short by the kill stands
  // behind one.
  auto readable = [](const std::string& bytes) { return bytes.substr(0, bytes.find('\x1A')); };
  std::string state;
  for (const auto& [name, bytes] : left) {
    if (week.fixed.count(name) != 0) continue;
    if (name == "NODELIST.358" && bytes == week.new_list) {
      state += "new list; ";
    } else if (name == "NODELIST.358" && readable(bytes) == week.new_list) {
      state += "new list, an include cut short unseen behind an end mark; ";
    } else if (name == "NODELIST.358" && readable(bytes) + "\n" == week.new_list) {
      state +=
          "new list, an include cut short behind its last line feed, which stands as the mark; ";
    } else if (name == "NODELIST.358" && bytes == week.new_list + week.points) {
      state += "new list with the include; ";
    } else if (name == "NODELIST.358" && is_small(bytes)) {
      state += "small list renamed; ";
    } else if (name == "NODELIST.ZLT" && is_small(bytes)) {
      state += "small list; ";
    } else {
      return "unknown: " + name + " holds " + std::to_string(bytes.size()) + " bytes";
    }
  }
  return state.empty() ? "as before" : state;
}

// A tmpfs of `size` bytes mounted on `path` for the life of the object, where the test may mount.
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& path, size_t size) : path_(path) {
    std::string options = "size=" + std::to_string(size);
    mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  static size_t Free(const std::string& path) {
    struct statvfs info;
    statvfs(path.c_str(), &info);
    return static_cast<size_t>(info.f_bavail) * info.f_frsize;
  }

 private:
  std::string path_;
  bool mounted_ = false;
};

// The disk fills up at every point of the cycle in turn, a page of space at a time: the run
// either completes or ends with 61, and its files are whole either way.
TEST(HardStopEndToEnd, AFullDiskAnywhereInTheCycleLeavesEveryFileWhole) {
  const Week week = MakeWeek(40);
  const Reference reference = CompleteRun(week);
  ScratchDirectory scratch;
  const std::string disk = scratch.path() + "/disk";
  std::filesystem::create_directory(disk);
  std::map<std::string, int> ends;
  for (size_t room = 0;; room += 2048) {
    SmallFileSystem fs(disk, 1 << 20);
    if (!fs.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs CAP_SYS_ADMIN)";
    for (const auto& [name, bytes] : week.files) WriteFile(disk + "/" + name, bytes);
    size_t free = SmallFileSystem::Free(disk);
    if (room + 8192 < free) WriteFile(disk + "/filler", std::string(free - room - 8192, 'f'));
    BinaryResult result = RunZelta(disk, {"NODELIST.351"});
    SCOPED_TRACE("room " + std::to_string(room));
    std::map<std::string, std::string> left = DirectoryContents(disk);
    left.erase("filler");
    EXPECT_TRUE(result.exit_status == 0 || result.exit_status == 61) << result.output;
    if (result.exit_status == 61) {
      // The trap's message, and the file the disk refused.
      EXPECT_NE(result.output.find("Err#= 61\nFile: "), std::string::npos) << result.output;
    }
    std::string state = StateOf(week, reference, left);
    EXPECT_FALSE(state.starts_with("unknown")) << state;
    ++ends[std::to_string(result.exit_status) + ", " + state];
    if (result.exit_status == 0) break;
  }
  std::printf("full disk:");
  for (const auto& [end, count] : ends) std::printf(" exit %s %d;", end.c_str(), count);
  std::printf("\n");
}

// kill -9 at moments spread over a whole run: whatever moment it comes, the files are whole.
TEST(HardStopEndToEnd, KillNineAtAnyMomentLeavesEveryFileWhole) {
  const Week week = MakeWeek(2000);
  const Reference reference = CompleteRun(week);
  auto start = [&](const std::string& directory) {
    pid_t child = fork();
    if (child == 0) {
      int nothing = open("/dev/null", O_RDWR);
      dup2(nothing, STDIN_FILENO);
      dup2(nothing, STDOUT_FILENO);
      dup2(nothing, STDERR_FILENO);
      if (chdir(directory.c_str()) != 0) _exit(126);
      execl(ZELTA_BINARY, ZELTA_BINARY, "NODELIST.351", static_cast<char*>(nullptr));
      _exit(127);
    }
    return child;
  };
  // How long a whole run takes here. The runs work on a memory file system where there is one: a
  // kill leaves the same files on any file system, and the moments are parts of the run whatever
  // its syncs cost.
  std::chrono::microseconds whole{0};
  {
    ScratchDirectory dir(ScratchOn::kMemoryWhereThereIsOne);
    for (const auto& [name, bytes] : week.files) WriteFile(name, bytes);
    auto begin = std::chrono::steady_clock::now();
    pid_t child = start(dir.path());
    waitpid(child, nullptr, 0);
    whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                  begin);
  }
  // The last moments fall after the run's end, which varies from run to run.
  constexpr int kMoments = 100;
  constexpr int kMomentsInARun = 80;
  std::map<std::string, int> states;
  for (int moment = 0; moment < kMoments; ++moment) {
    SCOPED_TRACE("moment " + std::to_string(moment));
    ScratchDirectory dir(ScratchOn::kMemoryWhereThereIsOne);
    for (const auto& [name, bytes] : week.files) WriteFile(name, bytes);
    pid_t child = start(dir.path());
    std::this_thread::sleep_for(whole * moment / kMomentsInARun);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    std::map<std::string, std::string> left = DirectoryContents(dir.path());
    std::string state = StateOf(week, reference, left);
    EXPECT_FALSE(state.starts_with("unknown")) << state;
    ++states[(WIFSIGNALED(status) ? "killed, " : "done, ") + state];
  }
  std::printf("kill -9 over a run of %lld us:", static_cast<long long>(whole.count()));
  for (const auto& [state, count] : states) std::printf(" %s %d;", state.c_str(), count);
  std::printf("\n");
}

}  // namespace
}  // namespace zelta::testing
