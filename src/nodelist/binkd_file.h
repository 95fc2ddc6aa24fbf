// binkd's file for the small list: one "node" line for each node the small list holds that can be
// called over binkp, made from its IBN and INA flags in the same pass that writes the small list,
// and staged, synced and named with it, so that the mailer only ever calls the systems of a list
// that was handed on whole. binkd's "include" takes the file as it is: a comment header, then the
// node lines.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/digest.h"
#include "nodelist/run_context.h"
#include "settings/binkd_line.h"

namespace zelta {

// The port binkd calls when the list names none.
inline constexpr int kBinkpPort = 24554;
// The highest zone, net or node number an address holds.
inline constexpr int kMaxNodeNumber = 65535;

struct NodeAddress {
  int zone = 0;
  int net = 0;
  int node = 0;
};

// Where the lines of a nodelist stand: the zone of the last zone line and the net of the last zone,
// region or host line.
class ListPosition {
 public:
  // Takes `line` as the list's next line and gives the address of its entry; none for a point, a
  // comment, an entry without a number, or one before the first zone line.
  std::optional<NodeAddress> Follow(std::string_view line);

 private:
  int zone_ = 0;
  int net_ = 0;
};

// The node line of the nodelist entry `line` at `address`: "node Z:N/F@DOMAIN host:port[,...] -",
// each host and port that its IBN flags name, in list order. None when it names no host binkd
// could call, and never a line with a host or port that is not one.
std::optional<Text> BinkdNodeLine(std::string_view line, const NodeAddress& address,
                                  std::string_view domain);

// What a binkd file was made from, as an update records it: the BINKD line and the digest of the
// node lines, which change only with that line and with the selected nodes' IBN and INA flags.
struct BinkdSource {
  Text line;
  Text lines_digest;
  bool operator==(const BinkdSource&) const = default;
};

// The file a BINKD line names, relative to the nodelist's directory; a name that begins with "/"
// stays as it is.
Text BinkdFileName(const std::string& list_directory, const Text& file);

// The binkd file `name` as the run makes it, to show it: its own name in capitals, as every file
// the run makes, in the directory the BINKD line names.
Text ShownBinkdFileName(const Text& name);

// True when `a` and `b`, resolved as the run resolves names, are one file: the same name in any
// spelling, or two names of one file that exists.
bool SameFile(GuardedFileSystem& fs, const Text& a, const Text& b);

// True when `name` is a small list's (its last three characters are "zlt" in any case): a binkd
// file of that name would replace the list the run hands on.
bool IsSmallListName(std::string_view name);

class BinkdFile {
 public:
  // Opens the staged file for the BINKD line, the nodelist and the small list open on channels 1
  // and 2, and writes its header for the list whose first line is `first_line`. A name that is
  // the nodelist's, a small list's or a settings file's is refused with 75 (kAccessDenied) before
  // anything is written.
  BinkdFile(RunContext& run, const BinkdLine& line, const Text& first_line);

  // Every line the pass reads, in order.
  void Follow(std::string_view line) { current_ = position_.Follow(line); }
  // A line written to the small list, which is the line Follow was given last: its node line is
  // written, once for a node that its net holds twice.
  void Take(std::string_view line);
  // Puts the count in the header and brings the file to the disk, so that naming it later cannot
  // fail for its data.
  void Complete();
  // Gives the file its name, or leaves the one the name has: an update keeps a file made from
  // the same source.
  void Commit();
  void Abandon();

  const Text& name() const { return name_; }
  BinkdSource source() const;

 private:
  Channels& channels_;
  Text name_;
  Text line_;
  Text domain_;
  ListPosition position_;
  std::optional<NodeAddress> current_;
  // The nodes of the net written last that have their line. Kept for one net at a time, so that
  // what the run holds stays the same whatever the size of the list: a net that stands twice in
  // a list, apart, is two nets to it.
  std::bitset<kMaxNodeNumber + 1> written_in_net_;
  int written_zone_ = -1;
  int written_net_ = -1;
  size_t count_ = 0;
  Digest lines_digest_;
  int64_t count_offset_ = 0;
};

// The node lines of a binkd file, in its order, for comparing two weeks' files; none for a file
// that is not there. Read on the report's channel, while the binkd file may be open for writing.
std::optional<std::vector<Text>> ReadBinkdNodeLines(Channels& channels, const Text& name);

}  // namespace zelta
