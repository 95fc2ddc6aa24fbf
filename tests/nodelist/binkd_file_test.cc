// binkd's node lines from a nodelist entry's flags, and the addresses the list's lines stand at.
#include "nodelist/binkd_file.h"

#include <gtest/gtest.h>

#include "helpers/in_process_run.h"
#include "helpers/scratch.h"

namespace zelta::testing {
namespace {

// The fields before the flags of every entry below: number 1, a system name that is no host.
std::string Entry(const std::string& flags, const std::string& keyword = "",
                  const std::string& system = "Summit_BBS") {
  // The keyword stands before the first comma, so the default empty one gives an ordinary line
  // such as ",1,Summit_BBS,Hilltop,Cara_Summit,-Unpublished-,300,CM,IBN". Commas inside the flags
  // argument split it into further flags, and CM always comes before them, so IBN is never the
  // first flag of an entry.
  return keyword + ",1," + system + ",Hilltop,Cara_Summit,-Unpublished-,300,CM," + flags;
}

// Each case passes one whole entry through BinkdNodeLine and compares the whole result. In
// "IBN:one.example,U,IBN:two.example:24555,IBN:24556,INA:three.example" the first host gets the
// default port 24554, the second keeps its own, and the third flag, a port alone, takes its host
// from INA.
TEST(BinkdNodeLine, EachFormOfTheFlagsAndNothingForAMalformedOne) {
  // The zone and net do not stand in an entry's own line, so the address is handed over beside it.
  // It is written out as 2:5020/1.
  const NodeAddress address{2, 5020, 1};
  // Without a value in hosts the entry must give no line at all, not a line with an empty host
  // list.
  struct Case {
    const char* name;
    std::string line;
    std::optional<std::string> hosts;  // between the address and the "-"
  };
  // Without brackets, the last colon of an IPv6 literal is ambiguous. In "2001:db8::1:2455" the
  // end fits a group of four hex digits, so the whole text is the address and the port is 24554.
  // In "2001:db8::1:24555" five digits fit no group, and the flag is refused instead of being
  // split by a guess. A refused flag does not spoil its neighbours: of
  // "IBN:,IBN:99999,IBN:good.example" the last still gives its host.
  const Case cases[] = {
      {"IBN takes the host of INA and port 24554", Entry("IBN,INA:bbs.example.org"),
       "bbs.example.org:24554"},
      {"INA may stand before IBN", Entry("INA:bbs.example.org,IBN"), "bbs.example.org:24554"},
      {"each INA host, in list order", Entry("INA:a.example,XA,INA:b.example,IBN"),
       "a.example:24554,b.example:24554"},
      {"without INA, the system name when it is a host name",
       Entry("IBN", "", "Fido.Example-1.org"), "Fido.Example-1.org:24554"},
      {"a system name that is no host name gives nothing", Entry("IBN", "", "Val's_Station"),
       std::nullopt},
      {"nor one with blanks written as underscores", Entry("IBN", "", "My_bbs.example.org"),
       std::nullopt},
      {"nor one of a single label", Entry("IBN", "", "localhost"), std::nullopt},
      {"IBN:port", Entry("IBN:24555,INA:bbs.example.org"), "bbs.example.org:24555"},
      {"IBN:port on the system name", Entry("IBN:24556", "", "bbs.example.org"),
       "bbs.example.org:24556"},
      {"IBN:host", Entry("IBN:binkp.example.net,INA:other.example"), "binkp.example.net:24554"},
      {"IBN:host:port", Entry("IBN:binkp.example.net:24557"), "binkp.example.net:24557"},
      {"several IBN flags, each host with its port, in list order",
       Entry("IBN:one.example,U,IBN:two.example:24555,IBN:24556,INA:three.example"),
       "one.example:24554,two.example:24555,three.example:24556"},
      {"an INA's own port is not binkp's", Entry("INA:hub.example:24556,IBN"), "hub.example:24554"},
      {"the same host and port once", Entry("INA:a.example,IBN,IBN:a.example:24554"),
       "a.example:24554"},
      {"an IPv6 literal in brackets", Entry("IBN:[2001:db8::1]"), "[2001:db8::1]:24554"},
      {"an IPv6 literal in brackets with a port", Entry("IBN:[2001:db8::1]:24555"),
       "[2001:db8::1]:24555"},
      {"an IPv6 literal without brackets names no port", Entry("IBN:2001:db8::1:2455"),
       "[2001:db8::1:2455]:24554"},
      {"one that ends in what can only be a port is none", Entry("IBN:2001:db8::1:24555"),
       std::nullopt},
      {"an IPv6 literal of eight groups", Entry("IBN:[2001:db8:0:0:0:0:0:1]"),
       "[2001:db8:0:0:0:0:0:1]:24554"},
      {"with an IPv4 address at its end", Entry("IBN:[::ffff:192.0.2.7]"),
       "[::ffff:192.0.2.7]:24554"},
      {"the loopback address", Entry("IBN:[::1]:24555"), "[::1]:24555"},
      {"\"::\" twice", Entry("IBN:[2001::db8::1]"), std::nullopt},
      {"three colons", Entry("IBN:[2001:::1]"), std::nullopt},
      {"nine groups", Entry("IBN:[1:2:3:4:5:6:7:8:9]"), std::nullopt},
      {"seven groups without \"::\"", Entry("IBN:[1:2:3:4:5:6:7]"), std::nullopt},
      {"an IPv6 literal of INA", Entry("INA:2001:db8::2,IBN"), "[2001:db8::2]:24554"},
      {"an IPv4 literal", Entry("IBN:192.0.2.7:24555"), "192.0.2.7:24555"},
      {"INA without IBN: no line", Entry("INA:bbs.example.org"), std::nullopt},
      {"no Internet flag at all", Entry("XA,V34"), std::nullopt},
      {"flags are upper case", Entry("ibn,INA:bbs.example.org"), std::nullopt},
      {"IBN as the system name is no flag", Entry("", "", "IBN"), std::nullopt},
      {"Down with IBN: the line", Entry("IBN:bbs.example.org", "Down"), "bbs.example.org:24554"},
      {"Hold with IBN: the line", Entry("IBN:bbs.example.org", "Hold"), "bbs.example.org:24554"},
      {"Pvt with IBN: the line", Entry("IBN:bbs.example.org", "Pvt"), "bbs.example.org:24554"},
      {"Down without IBN: no line", Entry("INA:bbs.example.org", "Down"), std::nullopt},
      {"IBN: with nothing after it", Entry("IBN:,INA:bbs.example.org"), std::nullopt},
      {"port 0", Entry("IBN:0,INA:bbs.example.org"), std::nullopt},
      {"a port out of range", Entry("IBN:65536,INA:bbs.example.org"), std::nullopt},
      {"a port out of range is no host either", Entry("IBN:99999"), std::nullopt},
      {"a host's port out of range", Entry("IBN:bbs.example.org:99999"), std::nullopt},
      {"a host's port of letters", Entry("IBN:bbs.example.org:binkp"), std::nullopt},
      {"a host with an empty port", Entry("IBN:bbs.example.org:"), std::nullopt},
      {"a host with a control byte", Entry("IBN:bbs\x01.example.org"), std::nullopt},
      {"a host with an escape sequence", Entry("IBN:\x1B]0;x\x07.example"), std::nullopt},
      {"a host with a blank", Entry("IBN:bbs example.org"), std::nullopt},
      {"a host with binkd's comment sign", Entry("IBN:bbs#1.example.org"), std::nullopt},
      {"a host with an empty label", Entry("IBN:bbs..example.org"), std::nullopt},
      {"an INA with a control byte gives IBN no host", Entry("INA:bad\x7F.example,IBN"),
       std::nullopt},
      {"brackets that do not close", Entry("IBN:[2001:db8::1"), std::nullopt},
      {"brackets around no IPv6 literal", Entry("IBN:[bbs.example.org]"), std::nullopt},
      {"INA:host:IBN as some lists write it", Entry("INA:bbs.example.org:IBN"), std::nullopt},
      {"a malformed flag leaves the good one", Entry("IBN:,IBN:99999,IBN:good.example"),
       "good.example:24554"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string> expected;
    // A case with hosts "a.example:24554" expects "node 2:5020/1@fidonet a.example:24554 -";
    // without hosts, expected stays empty.
    if (c.hosts) expected = "node 2:5020/1@fidonet " + *c.hosts + " -";
    // An empty optional equals no string, not even "", so an empty line returned for a malformed
    // flag would fail here.
    EXPECT_EQ(BinkdNodeLine(c.line, address, "fidonet"), expected);
  }
}

// The steps form one list read from top to bottom: what a line's address is depends on the lines
// before it, so moving or removing a step can change the results of later ones.
TEST(ListPosition, TheZoneAndNetOfEachLine) {
  // No address is expected for comments, blank lines, lines without a usable number, and entries
  // that come before any Zone line.
  struct Step {
    std::string line;
    std::optional<std::string> address;
  };
  // "Zone,2" sets both zone and net to 2, so ",3" is 2:2/3. "Region,24" and "Host,240" then change
  // the net and are themselves node 0 of it, while Hub, Pvt, Hold and Down leave the net alone.
  // Lines that give no address must not disturb the position: after Point, Boss and the blank
  // line, ",11" is still 2:240/11.
  const Step steps[] = {
      {";A FidoNet Nodelist", std::nullopt},
      {"Host,100,Before_Any_Zone", std::nullopt},
      {",1,Before_Any_Zone", std::nullopt},
      {"Zone,2,Europe", "2:2/0"},
      {",3,Zone_Admin", "2:2/3"},
      {"Region,24,Germany", "2:24/0"},
      {",10,Independent", "2:24/10"},
      {"Host,240,Net_240", "2:240/0"},
      {"Hub,100,Hub", "2:240/100"},
      {"Pvt,7,Private", "2:240/7"},
      {"Hold,8,Held", "2:240/8"},
      {"Down,9,Down", "2:240/9"},
      {"Point,1,A_Point", std::nullopt},
      {"Boss,2:240/9", std::nullopt},
      {",,No_Number", std::nullopt},
      {",x,No_Number", std::nullopt},
      {";S a comment", std::nullopt},
      {"", std::nullopt},
      {",11,Still_In_240", "2:240/11"},
      {"zone,3,Small_Letters", "3:3/0"},
      {",1,After_It", "3:3/1"},
      {"HOST,54,Capitals", "3:54/0"},
      {",65535,Highest", "3:54/65535"},
      {",65536,Too_High", std::nullopt},
  };
  // This one object carries the zone and net through the loop. Made anew for each step, it would
  // leave ",3" with no zone to stand in.
  ListPosition position;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    // Lines expected to give nothing are followed too, since the test also checks that they leave
    // the position as it was.
    std::optional<NodeAddress> address = position.Follow(step.line);
    // The address is compared as text, so a failure shows it in the table's own form, and no
    // address stays distinct from every text.
    std::optional<std::string> shown;
    if (address) {
      shown = std::to_string(address->zone) + ":" + std::to_string(address->net) + "/" +
              std::to_string(address->node);
    }
    EXPECT_EQ(shown, step.address);
  }
}

TEST(ReadBinkdNodeLines, TheNodeLinesInOrderAndNoneForAMissingFile) {
  // The directory has to exist before the file is written, because the names below are relative to
  // it.
  ScratchDirectory dir;
  // The file is written as BINKD.INC and asked for as "binkd.inc", so the name must be found in
  // either case. The two "#" lines must not appear among the results.
  WriteFile("BINKD.INC", CrLf({"# binkd nodes", "# 2 nodes      ", "node 2:2/1@fidonet a:24554 -",
                               "node 2:2/2@fidonet b:24554 -"}));
  InProcessRun zelta;
  EXPECT_EQ(
      ReadBinkdNodeLines(zelta.channels, "binkd.inc"),
      (std::vector<std::string>{"node 2:2/1@fidonet a:24554 -", "node 2:2/2@fidonet b:24554 -"}));
  // A missing file gives no value, which differs from the empty vector of a file that holds no
  // node lines.
  EXPECT_EQ(ReadBinkdNodeLines(zelta.channels, "NONE.INC"), std::nullopt);
  // Checked after both calls, this covers the file that was read as well as the one that could not
  // be opened.
  EXPECT_EQ(zelta.fs.open_handles(), 0u);
}

}  // namespace
}  // namespace zelta::testing
