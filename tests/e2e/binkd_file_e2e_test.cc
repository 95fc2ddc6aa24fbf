// The binkd file that a BINKD line of ZELTA.CFG has each run write beside the small list: its
// exact bytes, what it holds for a run's selection and for the net-only list, the names it may
// not take, and the weeks of an update that write it again and those that leave it as it was.
// Each run is the built binary in a fresh directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "helpers/binary_run.h"
#include "helpers/real_lists.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

namespace fs = std::filesystem;

// One week of a made-up network. `summit_flags` are those of 1:260/1, `ridge_phone` a field of
// 1:260/2 that is no Internet flag, `far_flags` those of a node of a net no test selects.
struct Week {
  int day = 351;
  std::string date = "December 17, 2026";
  std::string summit_flags = "CM,IBN";
  std::string ridge_phone = "-Unpublished-";
  std::string far_flags = "CM,IBN:farnode.example.org";
};

std::string ListOf(const Week& week) {
  return CrLf({
             ";A Test Net Nodelist for Friday, " + week.date + " -- Day number " +
                 std::to_string(week.day),
             "Zone,1,Zone_One,Anytown,Zone_Coord,-Unpublished-,300,CM,IBN:zone.example.org",
             "Region,10,West,Seaside,Region_Coord,-Unpublished-,300,CM",
             ",100,Lone_Star,Seaside,Indie,-Unpublished-,300,CM,IBN,INA:lone.example.org",
             "Host,260,Hill_Net,Hilltop,Net_Coord,-Unpublished-,300,CM,INA:hill.example.org,"
             "IBN:24555",
             ",1,summit.example.net,Hilltop,Cara,-Unpublished-,300," + week.summit_flags,
             ",2,Ridge,Hilltop,Dan," + week.ridge_phone + ",300,CM,INA:ridge.example.org",
             "Down,3,Valley,Hilltop,Jo,-Unpublished-,300,INA:valley.example.org",
             "Pvt,4,Cellar,Hilltop,Kim,-Unpublished-,300,IBN:[2001:db8::4]:24556",
             ",1,Summit_Again,Hilltop,Cara,-Unpublished-,300,CM,IBN:again.example.net",
             "Host,300,Far_Net,Faraway,Net_Coord,-Unpublished-,300,CM,IBN:far.example.org",
             ",1,Far_Node,Faraway,Eve,-Unpublished-,300," + week.far_flags,
         }) +
         "\x1A";
}

const std::vector<std::string> kNet260Lines = {
    "node 1:1/0@fidonet zone.example.org:24554 -",
    "node 1:260/0@fidonet hill.example.org:24555 -",
    "node 1:260/1@fidonet summit.example.net:24554 -",
    "node 1:260/4@fidonet [2001:db8::4]:24556 -",
};

std::string BinkdBytes(const std::string& list_name, int day,
                       const std::vector<std::string>& node_lines) {
  std::string count = "# " + std::to_string(node_lines.size()) + " nodes";
  count.resize(24, ' ');
  std::vector<std::string> lines = {"# binkd nodes for the small list of " + list_name + " (day " +
                                        std::to_string(day) + ", CRC not stated), written by ZELTA",
                                    count};
  lines.insert(lines.end(), node_lines.begin(), node_lines.end());
  return CrLf(lines);
}

// The small list less its first line, which holds the time of the run.
std::string SmallListBody(const std::string& name) {
  std::string bytes = ReadFile(name);
  return bytes.substr(bytes.find("\r\n"));
}

ino_t Inode(const std::string& name) {
  struct stat info {};
  EXPECT_EQ(stat(name.c_str(), &info), 0) << name;
  return info.st_ino;
}

// The classic run writes the file from the small list's own selection, and the small list is the
// one the run writes without the line.
TEST(BinkdFile, TheClassicRunWritesItBesideTheSmallList) {
  std::map<std::string, std::string> without;
  {
    ScratchDirectory dir;
    WriteFile("NODELIST.351", ListOf({}));
    WriteFile("ZELTA.CFG", CrLf({"KEEPHOST"}));
    WriteFile("ZELTA.CTL", CrLf({"HOST,260,"}));
    ASSERT_EQ(RunZelta(dir.path(), {"NODELIST.351"}).exit_status, 0);
    without = DirectoryContents(dir.path());
  }
  ScratchDirectory dir;
  WriteFile("NODELIST.351", ListOf({}));
  WriteFile("ZELTA.CFG", CrLf({"KEEPHOST", "binkd binkd.inc fidonet"}));
  WriteFile("ZELTA.CTL", CrLf({"HOST,260,"}));
  BinaryResult result = RunZelta(dir.path(), {"NODELIST.351"});
  ASSERT_EQ(result.exit_status, 0) << result.output;
  // KEEPHOST writes Host,300 alone: the host's line, not its node's.
  std::vector<std::string> lines = kNet260Lines;
  lines.insert(lines.begin() + 1, "node 1:10/100@fidonet lone.example.org:24554 -");
  lines.push_back("node 1:300/0@fidonet far.example.org:24554 -");
  EXPECT_EQ(ReadFile("BINKD.INC"), BinkdBytes("NODELIST.351", 351, lines));
  std::map<std::string, std::string> with = DirectoryContents(dir.path());
  with.erase("BINKD.INC");
  with.erase("ZELTA.CFG");
  without.erase("ZELTA.CFG");
  auto body = [](std::map<std::string, std::string> files) {
    std::string& small = files["NODELIST.ZLT"];
    small = small.substr(small.find("\r\n"));
    return files;
  };
  EXPECT_EQ(body(with), body(without));
}

TEST(BinkdFile, TheNetOnlyListGetsTheLinesOfItsNet) {
  ScratchDirectory dir;
  WriteFile("NODELIST.351", ListOf({}));
  WriteFile("ZELTA.CFG", CrLf({"MYNET", "260", "BINKD nodes/fido.inc fidonet"}));
  fs::create_directory("nodes");
  ASSERT_EQ(RunZelta(dir.path(), {"NODELIST.351"}).exit_status, 0);
  // The net's host line begins the list; the zone line before it is not the net's.
  std::vector<std::string> lines(kNet260Lines.begin() + 1, kNet260Lines.end());
  EXPECT_EQ(ReadFile("nodes/FIDO.INC"), BinkdBytes("NODELIST.351", 351, lines));
}

// Some networks list their zone's coordinator again as its region's, under one address; a node
// its net lists twice gets one line, from its first entry, and the same number in another net is
// another node.
TEST(BinkdFile, ANodeListedTwiceInItsNetGetsOneLine) {
  ScratchDirectory dir;
  WriteFile("NODELIST.143",
            CrLf({";A Other Net Nodelist for Friday, May 22, 2020 -- Day number 143",
                  "Zone,21,ZC,Dunedin,Op,-Unpublished-,300,CM,INA:zc.example.nz,IBN:24556",
                  ";S The zone's region",
                  "Region,21,RC,Dunedin,Op,-Unpublished-,300,CM,INA:rc.example.nz,IBN:24556",
                  ",1,Node,Dunedin,Op,-Unpublished-,300,CM,IBN:one.example.nz",
                  ",1,Again,Dunedin,Op,-Unpublished-,300,CM,IBN:again.example.nz",
                  "Host,2,Net_2,Dunedin,Op,-Unpublished-,300,CM,IBN:net2.example.nz",
                  ",1,Node,Dunedin,Op,-Unpublished-,300,CM,IBN:two.example.nz"}));
  WriteFile("ZELTA.CFG", CrLf({"BINKD binkd.inc othernet"}));
  WriteFile("ZELTA.CTL", CrLf({"REGION,21"}));
  ASSERT_EQ(RunZelta(dir.path(), {"NODELIST.143"}).exit_status, 0);
  std::string count = "# 4 nodes";
  count.resize(24, ' ');
  EXPECT_EQ(ReadFile("BINKD.INC"),
            CrLf({"# binkd nodes for the small list of NODELIST.143 (day 143, CRC not stated), "
                  "written by ZELTA",
                  count, "node 21:21/0@othernet zc.example.nz:24556 -",
                  "node 21:21/1@othernet one.example.nz:24554 -",
                  "node 21:2/0@othernet net2.example.nz:24554 -",
                  "node 21:2/1@othernet two.example.nz:24554 -"}));
}

// A file the BINKD line names relative to the list's directory, and a list in another one.
TEST(BinkdFile, ItIsNamedInTheListsDirectory) {
  ScratchDirectory dir;
  fs::create_directories("spool/binkd");
  WriteFile("spool/NODELIST.351", ListOf({}));
  WriteFile("ZELTA.CFG", CrLf({"BINKD binkd/fido.inc fidonet"}));
  WriteFile("ZELTA.CTL", CrLf({"HOST,260,"}));
  ASSERT_EQ(RunZelta(dir.path(), {"spool/NODELIST.351"}).exit_status, 0);
  EXPECT_EQ(ReadFile("spool/binkd/FIDO.INC"), BinkdBytes("spool/NODELIST.351", 351, kNet260Lines));
  EXPECT_FALSE(FileExists("binkd"));
}

// The header names the list without the control bytes its name may hold: a line end there would
// end the comment, and binkd would read the rest as settings.
TEST(BinkdFile, TheHeaderShowsNoControlByteOfTheListsName) {
  ScratchDirectory dir;
  const std::string name = "LIST\rnode 9:9@fidonet evil.example:24554 -\n.351";
  WriteFile(name, ListOf({}));
  WriteFile("ZELTA.CFG", CrLf({"BINKD binkd.inc fidonet"}));
  WriteFile("ZELTA.CTL", CrLf({"HOST,260,"}));
  ASSERT_EQ(RunZelta(dir.path(), {name}).exit_status, 0);
  EXPECT_EQ(ReadFile("BINKD.INC"),
            BinkdBytes("LIST?node 9:9@fidonet evil.example:24554 -?.351", 351, kNet260Lines));
}

// A name the run must not replace ends the run with 75 before the small list takes its name:
// last week's stays, and so does everything else.
TEST(BinkdFile, ANameOfTheRunsOwnFilesIsRefused) {
  for (const char* file : {"NODELIST.ZLT", "other.zlt", "nodelist.351", "ZELTA.CFG", "zelta.ctl"}) {
    SCOPED_TRACE(file);
    ScratchDirectory dir;
    WriteFile("NODELIST.351", ListOf({}));
    WriteFile("NODELIST.ZLT", "last week's small list");
    WriteFile("ZELTA.CFG", CrLf({std::string("BINKD ") + file + " fidonet"}));
    WriteFile("ZELTA.CTL", CrLf({"HOST,260,"}));
    std::map<std::string, std::string> before = DirectoryContents(dir.path());
    BinaryResult result = RunZelta(dir.path(), {"NODELIST.351"});
    EXPECT_EQ(result.exit_status, 75) << result.output;
    EXPECT_NE(result.output.find("File: " + std::string(file)), std::string::npos) << result.output;
    EXPECT_EQ(DirectoryContents(dir.path()), before);
  }
}

// A BINKD line without its file or domain is no directive: the classic run writes no file and
// says nothing, as for any other line it does not know, and an update refuses it.
TEST(BinkdFile, AnIncompleteLineWritesNothingAndAnUpdateRefusesIt) {
  for (const char* line : {"BINKD", "BINKD binkd.inc", "BINKD binkd.inc fido#net"}) {
    SCOPED_TRACE(line);
    ScratchDirectory dir;
    WriteFile("NODELIST.351", ListOf({}));
    WriteFile("ZELTA.CFG", CrLf({line}));
    WriteFile("ZELTA.CTL", CrLf({"HOST,260,"}));
    EXPECT_EQ(RunZelta(dir.path(), {"NODELIST.351"}).exit_status, 0);
    EXPECT_FALSE(FileExists("BINKD.INC"));
    fs::remove("NODELIST.ZLT");
    std::map<std::string, std::string> before = DirectoryContents(dir.path());
    BinaryResult update =
        RunZelta(dir.path(), {"--quiet", "--update", "NODELIST", "--max-age", "100000"});
    EXPECT_EQ(update.exit_status, 78);
    EXPECT_NE(update.output.find("ZELTA.CFG line 1: \"" + std::string(line) + "\""),
              std::string::npos)
        << update.output;
    EXPECT_EQ(DirectoryContents(dir.path()), before);
  }
}

class BinkdUpdate : public ::testing::Test {
 protected:
  BinaryResult Update() {
    return RunZelta(dir_.path(), {"--quiet", "--update", "NODELIST", "--max-age", "100000"});
  }
  // The week's list, taken by the next update as the newest.
  void Deliver(const Week& week) {
    WriteFile("NODELIST." + std::to_string(week.day), ListOf(week));
  }
  ScratchDirectory dir_;
};

// The file is written again for an edited BINKD line and for a change of a selected node's IBN or
// INA flags, and when it no longer holds what was written; a new list that changes none of them,
// or an edit elsewhere in ZELTA.CFG, leaves it as it was although the small list is written again.
TEST_F(BinkdUpdate, ItIsWrittenAgainOnlyWhenItsLinesOrItsLineChange) {
  WriteFile("ZELTA.CFG", CrLf({"BINKD binkd.inc fidonet"}));
  WriteFile("ZELTA.CTL", CrLf({"HOST,260,"}));
  Deliver({});
  ASSERT_EQ(Update().exit_status, 0);
  const std::string first = BinkdBytes("NODELIST.351", 351, kNet260Lines);
  EXPECT_EQ(ReadFile("BINKD.INC"), first);
  ino_t written = Inode("BINKD.INC");

  // Nothing new: nothing is written.
  ASSERT_EQ(Update().exit_status, 0);
  EXPECT_EQ(Inode("BINKD.INC"), written);

  // Another line of ZELTA.CFG: the small list is made again, the binkd file is not.
  std::string small_before = ReadFile("NODELIST.ZLT");
  WriteFile("ZELTA.CFG", CrLf({"; binkd's nodes", "BINKD binkd.inc fidonet"}));
  ASSERT_EQ(Update().exit_status, 0);
  EXPECT_EQ(Inode("BINKD.INC"), written);
  EXPECT_EQ(ReadFile("BINKD.INC"), first);

  // A new list whose selected nodes keep their flags: a phone changed in the net, an IBN flag
  // in a net not selected.
  Week second;
  second.day = 358;
  second.date = "December 24, 2026";
  second.ridge_phone = "1-555-555-0262";
  second.far_flags = "CM,IBN:elsewhere.example.org";
  Deliver(second);
  ASSERT_EQ(Update().exit_status, 0);
  EXPECT_NE(SmallListBody("NODELIST.ZLT"), small_before.substr(small_before.find("\r\n")));
  EXPECT_NE(SmallListBody("NODELIST.ZLT").find("1-555-555-0262"), std::string::npos);
  EXPECT_EQ(Inode("BINKD.INC"), written);
  EXPECT_EQ(ReadFile("BINKD.INC"), first);

  // A selected node's IBN flag changes: the file names the list it now comes from.
  Week third = second;
  third.day = 365;
  third.date = "December 31, 2026";
  third.summit_flags = "CM,IBN:24557";
  Deliver(third);
  ASSERT_EQ(Update().exit_status, 0);
  std::vector<std::string> lines = kNet260Lines;
  lines[2] = "node 1:260/1@fidonet summit.example.net:24557 -";
  EXPECT_EQ(ReadFile("BINKD.INC"), BinkdBytes("NODELIST.365", 365, lines));
  written = Inode("BINKD.INC");

  // The BINKD line edited: another domain.
  WriteFile("ZELTA.CFG", CrLf({"; binkd's nodes", "BINKD binkd.inc fido"}));
  ASSERT_EQ(Update().exit_status, 0);
  std::string fido = ReadFile("BINKD.INC");
  EXPECT_NE(fido.find("node 1:260/1@fido summit.example.net:24557 -"), std::string::npos) << fido;
  written = Inode("BINKD.INC");

  // A file that no longer holds what was written is written again.
  WriteFile("BINKD.INC", "edited by hand");
  ASSERT_EQ(Update().exit_status, 0);
  EXPECT_EQ(ReadFile("BINKD.INC"), fido);
  fs::remove("BINKD.INC");
  ASSERT_EQ(Update().exit_status, 0);
  EXPECT_EQ(ReadFile("BINKD.INC"), fido);
}

// A dry run before each week's update tells whether the binkd file would be written and why, after
// the small list's line, and changes nothing; where the record stands for the file, only the
// pass, which it does not run, could tell.
TEST_F(BinkdUpdate, TheDryRunTellsWhetherItWouldBeWrittenAndWhy) {
  auto planned = [&]() {
    std::map<std::string, std::string> before = DirectoryContents(dir_.path());
    BinaryResult dry = RunZelta(
        dir_.path(), {"--quiet", "--update", "NODELIST", "--dry-run", "--max-age", "100000"});
    EXPECT_EQ(dry.exit_status, 0) << dry.output;
    EXPECT_EQ(DirectoryContents(dir_.path()), before);
    std::vector<std::string> lines;
    std::istringstream in(dry.output);
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("Small list: ") || line.starts_with("Binkd file: ")) {
        lines.push_back(line);
      }
    }
    return lines;
  };
  const std::string written = "Small list: NODELIST.ZLT would be written: ";
  const std::string lines_change =
      "Binkd file: BINKD.INC would be written only if its node lines change (the nodes selected, "
      "their IBN or INA flags): the dry run does not make them";
  WriteFile("ZELTA.CTL", CrLf({"HOST,260,"}));
  Deliver({});
  // An update before there was a BINKD line.
  WriteFile("ZELTA.CFG", CrLf({"KEEPHOST"}));
  ASSERT_EQ(Update().exit_status, 0);
  WriteFile("ZELTA.CFG", CrLf({"BINKD binkd.inc fidonet"}));
  EXPECT_EQ(planned(), (std::vector<std::string>{
                           written + "ZELTA.CFG is not what the last update made it from",
                           "Binkd file: BINKD.INC would be written: the last update wrote no "
                           "binkd file"}));
  ASSERT_EQ(Update().exit_status, 0);
  EXPECT_EQ(planned(), (std::vector<std::string>{
                           "Small list: NODELIST.ZLT is not written: the last update made it "
                           "from these very files",
                           "Binkd file: BINKD.INC is not written: the last update made it from "
                           "these very files"}));

  Week second;
  second.day = 358;
  second.date = "December 24, 2026";
  Deliver(second);
  EXPECT_EQ(planned(),
            (std::vector<std::string>{
                written + "NODELIST.358 is not what the last update made it from", lines_change}));
  ASSERT_EQ(Update().exit_status, 0);

  WriteFile("ZELTA.CFG", CrLf({"BINKD binkd.inc fido"}));
  EXPECT_EQ(planned(), (std::vector<std::string>{
                           written + "ZELTA.CFG is not what the last update made it from",
                           "Binkd file: BINKD.INC would be written: the last update wrote the "
                           "binkd file of another BINKD line"}));
  ASSERT_EQ(Update().exit_status, 0);

  WriteFile("BINKD.INC", "edited by hand");
  const std::string edited = "BINKD.INC does not hold what the last update wrote";
  EXPECT_EQ(planned(), (std::vector<std::string>{
                           written + edited, "Binkd file: BINKD.INC would be written: " + edited}));
  ASSERT_EQ(Update().exit_status, 0);

  // The small list alone edited: the record still stands for the binkd file.
  WriteFile("NODELIST.ZLT", "edited by hand");
  EXPECT_EQ(planned(),
            (std::vector<std::string>{
                written + "NODELIST.ZLT does not hold what the last update wrote", lines_change}));
}

// --report counts the binkd file's node lines that the week added and removed: a node whose hosts
// changed is a line removed and one added, a node that lost its IBN flag a line removed; a week
// that changes none of them counts none.
TEST_F(BinkdUpdate, TheReportCountsTheNodeLinesAddedAndRemoved) {
  auto counted = [&]() {
    BinaryResult update = RunZelta(
        dir_.path(), {"--quiet", "--report", "--update", "NODELIST", "--max-age", "100000"});
    EXPECT_EQ(update.exit_status, 0) << update.output;
    std::istringstream in(update.output);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("Node lines of ")) lines.push_back(line);
    }
    return lines;
  };
  using Lines = std::vector<std::string>;
  WriteFile("ZELTA.CFG", CrLf({"BINKD binkd.inc fidonet"}));
  WriteFile("ZELTA.CTL", CrLf({"HOST,260,", "HOST,300,"}));
  Week week;
  week.day = 330;
  week.date = "November 26, 2026";
  Deliver(week);
  EXPECT_EQ(counted(), Lines{"Node lines of BINKD.INC: 6 added, 0 removed"});

  week.day = 337;
  week.date = "December 3, 2026";
  week.ridge_phone = "1-555-555-0262";
  Deliver(week);
  EXPECT_EQ(counted(), Lines{"Node lines of BINKD.INC: 0 added, 0 removed"});

  week.day = 344;
  week.date = "December 10, 2026";
  week.summit_flags = "CM,IBN:24557";
  Deliver(week);
  EXPECT_EQ(counted(), Lines{"Node lines of BINKD.INC: 1 added, 1 removed"});

  week.day = 351;
  week.date = "December 17, 2026";
  week.far_flags = "CM";
  Deliver(week);
  EXPECT_EQ(counted(), Lines{"Node lines of BINKD.INC: 0 added, 1 removed"});

  // Without a BINKD line the report tells nothing of a binkd file.
  WriteFile("ZELTA.CFG", CrLf({"KEEPHOST"}));
  EXPECT_EQ(counted(), Lines{});
}

// The real list of a day in 2025 and two regions of it: every node line the file holds is one
// that an independent reading of the small list's IBN and INA fields derives, and no other.
const std::string kRealList =
    std::string(ZELTA_SHARED_DATA) + "/single/fidonet_z2daily_2025-067/nodelist.txt";

// The small list read on its own terms: the zone and net from its zone, region and host lines,
// which the selected regions all have, and the hosts from the flags after the seventh field.
std::vector<std::string> DeriveNodeLines(const std::vector<std::string>& small_list) {
  const std::regex entry(
      R"(^(Zone|Region|Host|Hub|Pvt|Hold|Down|)?,(\d+),([^,]*),(?:[^,]*,){4}(.*)$)");
  const std::regex host_name(R"(^[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+$)");
  const std::regex plain_host(R"(^[A-Za-z0-9_-]+(\.[A-Za-z0-9_-]+)*$)");
  std::vector<std::string> lines;
  std::set<std::string> seen;
  std::string zone = "0";
  std::string net = "0";
  for (const std::string& line : small_list) {
    std::smatch m;
    if (!std::regex_match(line, m, entry)) continue;
    std::string keyword = m[1];
    std::string number = m[2];
    std::string node = number;
    if (keyword == "Zone") zone = net = number;
    if (keyword == "Zone" || keyword == "Region" || keyword == "Host") {
      net = number;
      node = "0";
    }
    std::vector<std::string> flags;
    std::stringstream split(m[4].str());
    for (std::string flag; std::getline(split, flag, ',');) flags.push_back(flag);
    std::vector<std::string> ina;
    for (const std::string& flag : flags) {
      if (flag.rfind("INA:", 0) != 0) continue;
      std::string host = flag.substr(4);
      std::string::size_type colon = host.find(':');
      if (colon != std::string::npos && host.find(':', colon + 1) == std::string::npos) {
        host = host.substr(0, colon);
      }
      if (std::regex_match(host, plain_host)) ina.push_back(host);
    }
    if (ina.empty() && std::regex_match(m[3].str(), host_name)) ina.push_back(m[3]);
    std::vector<std::string> hosts;
    auto add = [&](const std::string& host) {
      if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(host);
    };
    for (const std::string& flag : flags) {
      if (flag == "IBN") {
        for (const std::string& host : ina) add(host + ":24554");
      } else if (std::smatch v; std::regex_match(flag, v, std::regex(R"(^IBN:(\d{1,5})$)"))) {
        int port = std::stoi(v[1]);
        if (port < 1 || port > 65535) continue;
        for (const std::string& host : ina) add(host + ":" + v[1].str());
      } else if (std::regex_match(flag, v, std::regex(R"(^IBN:([^:]+)(?::(\d{1,5}))?$)"))) {
        if (!std::regex_match(v[1].str(), plain_host)) continue;
        if (v[2].matched && (std::stoi(v[2]) < 1 || std::stoi(v[2]) > 65535)) continue;
        add(v[1].str() + ":" + (v[2].matched ? v[2].str() : "24554"));
      }
    }
    std::string address = zone + ":" + net + "/" + node;
    if (hosts.empty() || !seen.insert(address).second) continue;
    std::string joined;
    for (const std::string& host : hosts) joined += (joined.empty() ? "" : ",") + host;
    lines.push_back("node " + address + "@fidonet " + joined + " -");
  }
  return lines;
}

TEST(BinkdFileOnARealList, ItsLinesAreThoseTheSmallListsFlagsGive) {
  NEEDS_REAL_LISTS(kRealList);
  ScratchDirectory dir;
  WriteFile("NODELIST.067", ReadFile(kRealList));
  WriteFile("ZELTA.CFG", CrLf({"EXCLUDE 1", "EXCLUDE 3", "EXCLUDE 4", "BINKD binkd.inc fidonet"}));
  WriteFile("ZELTA.CTL", CrLf({"REGION,24", "REGION,50"}));
  BinaryResult result = RunZelta(dir.path(), {"NODELIST.067"});
  ASSERT_EQ(result.exit_status, 0) << result.output;
  std::vector<std::string> small = SplitCrLf(ReadFile("NODELIST.ZLT"));
  std::vector<std::string> binkd = SplitCrLf(ReadFile("BINKD.INC"));
  ASSERT_GE(binkd.size(), 2u);
  EXPECT_EQ(binkd[0],
            "# binkd nodes for the small list of NODELIST.067 (day 67, CRC 62185), written by "
            "ZELTA");
  std::vector<std::string> node_lines(binkd.begin() + 2, binkd.end());
  std::string count = "# " + std::to_string(node_lines.size()) + " nodes";
  count.resize(24, ' ');
  EXPECT_EQ(binkd[1], count);
  std::vector<std::string> derived = DeriveNodeLines(small);
  // Two regions of a real zone: hundreds of systems, some of them with several hosts.
  EXPECT_GT(derived.size(), 200u);
  EXPECT_EQ(node_lines, derived);
}

}  // namespace
}  // namespace zelta::testing
