#include "nodelist/binkd_file.h"

#include <algorithm>

#include "base/paths.h"
#include "files/channel_numbers.h"
#include "nodelist/list_crc.h"
#include "nodelist/list_date.h"
#include "nodelist/small_list.h"
#include "settings/config_file.h"
#include "settings/selection_file.h"

namespace zelta {

namespace {

// The flags follow the keyword, the number, the system's name, its place, its operator, its phone
// and its speed.
constexpr size_t kFirstFlag = 7;
constexpr size_t kSystemNameField = 2;
// Wide enough for any count of nodes: the count is written into it once the pass has ended.
constexpr size_t kCountLineWidth = 24;

constexpr int kMaxPort = 65535;

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::vector<std::string_view> Fields(std::string_view line) { return Split(line, ','); }

// A number of one to five digits up to `highest`.
std::optional<int> Number(std::string_view text, int highest) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > highest) return std::nullopt;
  return value;
}

std::optional<int> Port(std::string_view text) {
  std::optional<int> port = Number(text, kMaxPort);
  if (port == 0) return std::nullopt;
  return port;
}

bool IsLetterOrDigit(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Labels of letters, digits, "-" and "_" between single dots: nothing a node line could be cut
// at, and no byte a terminal or binkd's parser would take for anything else.
bool IsFlagHost(std::string_view host) {
  // binkd reads a word that begins with "-" on a node line as one of its options.
  if (host.empty() || host.front() == '.' || host.back() == '.' || host.front() == '-') {
    return false;
  }
  char before = '.';
  for (char c : host) {
    if (c == '.' && before == '.') return false;
    if (!IsLetterOrDigit(c) && c != '-' && c != '_' && c != '.') return false;
    before = c;
  }
  return true;
}

bool IsHexGroup(std::string_view group) {
  if (group.empty() || group.size() > 4) return false;
  for (char c : group) {
    if (!IsDigit(c) && !(c >= 'a' && c <= 'f') && !(c >= 'A' && c <= 'F')) return false;
  }
  return true;
}

bool IsIpv4(std::string_view host) {
  std::vector<std::string_view> parts = Split(host, '.');
  if (parts.size() != 4) return false;
  for (std::string_view part : parts) {
    if (part.size() > 3 || !Number(part, 255)) return false;
  }
  return true;
}

// The places that the groups of `side`, between single colons, take in an address; none when one
// is not a group of one to four hexadecimal digits. An IPv4 address may end the address, in the
// place of two groups.
std::optional<size_t> GroupPlaces(std::string_view side, bool ends_address) {
  if (side.empty()) return 0;
  size_t places = 0;
  for (;;) {
    size_t colon = side.find(':');
    std::string_view group = side.substr(0, colon);
    bool last = colon == std::string_view::npos;
    if (last && ends_address && IsIpv4(group)) {
      places += 2;
    } else if (IsHexGroup(group)) {
      ++places;
    } else {
      return std::nullopt;
    }
    if (last) return places;
    side.remove_prefix(colon + 1);
  }
}

// Eight groups, or fewer with "::" once in the place of those left out.
bool IsIpv6(std::string_view host) {
  size_t gap = host.find("::");
  if (gap == std::string_view::npos) return GroupPlaces(host, true) == 8;
  std::optional<size_t> left = GroupPlaces(host.substr(0, gap), false);
  std::optional<size_t> right = GroupPlaces(host.substr(gap + 2), true);
  return left && right && *left + *right < 8;
}

// A system name used as a host must look like one: two or more labels of letters, digits and
// "-", so that "Val's_Station" or "US_99_Road_Node" are not called.
bool IsHostName(std::string_view name) {
  if (!IsFlagHost(name) || name.find('.') == std::string_view::npos) return false;
  return name.find('_') == std::string_view::npos;
}

struct Endpoint {
  Text host;
  bool ipv6 = false;
  int port = kBinkpPort;
};

Text EndpointText(const Endpoint& endpoint) {
  Text host = endpoint.ipv6 ? "[" + endpoint.host + "]" : endpoint.host;
  return host + ":" + std::to_string(endpoint.port);
}

// "host", "host:port", "[v6]", "[v6]:port", or an IPv6 literal without brackets, which names no
// port: its last group could not be told from one.
std::optional<Endpoint> ParseEndpoint(std::string_view value) {
  Endpoint endpoint;
  std::string_view host = value;
  std::string_view port;
  if (value.starts_with('[')) {
    size_t close = value.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = value.substr(1, close - 1);
    std::string_view rest = value.substr(close + 1);
    if (!rest.empty() && (!rest.starts_with(':') || rest.size() == 1)) return std::nullopt;
    if (!rest.empty()) port = rest.substr(1);
    if (!IsIpv6(host)) return std::nullopt;
    endpoint.ipv6 = true;
  } else if (size_t colon = value.find(':'); colon != std::string_view::npos) {
    if (value.find(':', colon + 1) != std::string_view::npos) {
      if (!IsIpv6(value)) return std::nullopt;
      endpoint.ipv6 = true;
    } else {
      host = value.substr(0, colon);
      port = value.substr(colon + 1);
      if (port.empty()) return std::nullopt;
    }
  }
  if (!endpoint.ipv6 && !IsFlagHost(host)) return std::nullopt;
  if (!port.empty()) {
    std::optional<int> number = Port(port);
    if (!number) return std::nullopt;
    endpoint.port = *number;
  }
  endpoint.host = Text(host);
  return endpoint;
}

// The hosts a bare IBN, or an IBN with a port alone, is called at: those of the INA flags, else
// the system's name when it is a host name.
std::vector<Endpoint> DefaultHosts(const std::vector<std::string_view>& fields) {
  std::vector<Endpoint> hosts;
  for (size_t i = kFirstFlag; i < fields.size(); ++i) {
    if (!fields[i].starts_with("INA:")) continue;
    if (std::optional<Endpoint> host = ParseEndpoint(fields[i].substr(4))) {
      host->port = kBinkpPort;
      hosts.push_back(*host);
    }
  }
  if (hosts.empty() && fields.size() > kSystemNameField && IsHostName(fields[kSystemNameField])) {
    hosts.push_back({Text(fields[kSystemNameField])});
  }
  return hosts;
}

// The hosts one IBN flag names; none for a malformed one.
std::vector<Endpoint> IbnHosts(std::string_view flag, const std::vector<std::string_view>& fields) {
  if (flag == "IBN") return DefaultHosts(fields);
  std::string_view value = flag.substr(4);
  // Digits alone are a port, never a host: one out of range names nothing.
  if (!value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos) {
    std::optional<int> port = Port(value);
    if (!port) return {};
    std::vector<Endpoint> hosts = DefaultHosts(fields);
    for (Endpoint& host : hosts) host.port = *port;
    return hosts;
  }
  std::optional<Endpoint> host = ParseEndpoint(value);
  if (!host) return {};
  return {*host};
}

Text AddressText(const NodeAddress& address) {
  return std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
         std::to_string(address.node);
}

Text CountLine(size_t count) {
  Text line = "# " + std::to_string(count) + (count == 1 ? " node" : " nodes");
  line.resize(kCountLineWidth, ' ');
  return line;
}

Text Stated(std::optional<int> value, std::string_view what, bool crc) {
  if (!value) return Text(what) + " not stated";
  return Text(what) + " " + (crc ? FiveDigits(*value) : std::to_string(*value));
}

// A line end in the name would end the comment, and binkd would read the rest as settings.
Text ShownInComment(std::string_view name) {
  Text shown(name);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

constexpr std::string_view kHeaderStart = "# binkd nodes for the small list of ";

Text HeaderLine(const Text& nodelist_name, const Text& first_line) {
  return Text(kHeaderStart) + ShownInComment(nodelist_name) + " (" +
         Stated(StatedDayNumber(first_line), "day", false) + ", " +
         Stated(StatedCrc(first_line), "CRC", true) + "), written by ZELTA";
}

// The names as the run formed them, by which a failure on one of them names it.
void RefuseFilesOfTheRun(RunContext& run, const Text& name) {
  if (IsSmallListName(name)) throw RunError::OnFile(kAccessDenied, name);
  for (const Text& other : {run.nodelist_name, SmallListName(run.nodelist_name),
                            Text(kConfigFileName), Text(kSelectionFileName)}) {
    if (SameFile(run.channels.fs(), name, other)) throw RunError::OnFile(kAccessDenied, name);
  }
  if (HoldsSomethingElse(run.channels, kBinkdChannel, name)) {
    throw RunError::OnFile(kAccessDenied, name);
  }
}

}  // namespace

bool HoldsSomethingElse(Channels& channels, int number, const Text& name) {
  GuardedFileSystem& fs = channels.fs();
  bool exists = KindOfNamed(fs, name) != EntryKind::kMissing;
  if (!exists) return false;
  channels.OpenRegularInput(number, name);
  std::optional<Text> first_line = TakeFirstLine(channels, number);
  return first_line && !first_line->starts_with(kHeaderStart);
}

bool SameFile(GuardedFileSystem& fs, const Text& a, const Text& b) {
  // A failure names the file it was met on.
  auto resolve = [&](const Text& name) {
    return NamingFile(name, [&] { return fs.names().Resolve(name); });
  };
  auto identify = [&](const Text& name, const std::string& host) {
    return NamingFile(name, [&] { return fs.IdentifyPath(host); });
  };
  std::string first = resolve(a);
  std::string second = resolve(b);
  if (first == second) return true;
  std::optional<FileIdentity> identity = identify(a, first);
  return identity && identity == identify(b, second);
}

bool IsSmallListName(std::string_view name) { return EqualsAnyCase(RightPart(name, 3), "ZLT"); }

std::optional<NodeAddress> ListPosition::Follow(std::string_view line) {
  // Every line of the pass comes here: only its first two fields are looked at.
  size_t comma = line.find(',');
  if (line.starts_with(';') || comma == std::string_view::npos) return std::nullopt;
  std::string_view keyword = line.substr(0, comma);
  std::string_view rest = line.substr(comma + 1);
  std::optional<int> number = Number(rest.substr(0, rest.find(',')), kMaxNodeNumber);
  if (!number) return std::nullopt;
  if (EqualsAnyCase(keyword, "ZONE")) {
    zone_ = *number;
    net_ = *number;
    return NodeAddress{zone_, net_, 0};
  }
  if (EqualsAnyCase(keyword, "REGION") || EqualsAnyCase(keyword, "HOST")) {
    net_ = *number;
    if (zone_ == 0) return std::nullopt;
    return NodeAddress{zone_, net_, 0};
  }
  bool node = keyword.empty();
  for (std::string_view kind : {"HUB", "PVT", "HOLD", "DOWN"}) node |= EqualsAnyCase(keyword, kind);
  if (!node || zone_ == 0) return std::nullopt;
  return NodeAddress{zone_, net_, *number};
}

std::optional<Text> BinkdNodeLine(std::string_view line, const NodeAddress& address,
                                  std::string_view domain) {
  std::vector<std::string_view> fields = Fields(line);
  std::vector<Text> hosts;
  for (size_t i = kFirstFlag; i < fields.size(); ++i) {
    if (fields[i] != "IBN" && !fields[i].starts_with("IBN:")) continue;
    for (const Endpoint& endpoint : IbnHosts(fields[i], fields)) {
      Text host = EndpointText(endpoint);
      if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(host);
    }
  }
  if (hosts.empty()) return std::nullopt;
  Text joined;
  for (const Text& host : hosts) joined += (joined.empty() ? "" : ",") + host;
  Text node_line = "node " + AddressText(address) + "@" + Text(domain) + " " + joined + " -";
  // binkd refuses its whole configuration for a line longer than its buffer of a kilobyte.
  constexpr size_t kLongestLine = 1000;
  if (node_line.size() > kLongestLine) return std::nullopt;
  return node_line;
}

Text BinkdFileName(const std::string& list_directory, const Text& file) {
  return file.starts_with('/') ? file : PathIn(list_directory, file);
}

Text ShownBinkdFileName(const Text& name) {
  return PathIn(DirectoryOf(name), UpperCase(LastComponent(name)));
}

BinkdFile::BinkdFile(RunContext& run, const BinkdLine& line, const Text& first_line)
    : channels_(run.channels),
      name_(BinkdFileName(DirectoryOf(run.nodelist_name), line.file)),
      line_(line.line),
      domain_(line.domain) {
  RefuseFilesOfTheRun(run, name_);
  channels_.OpenChannelStaged(kBinkdChannel, name_);
  Text header = HeaderLine(run.nodelist_name, first_line);
  channels_.WriteLine(kBinkdChannel, header);
  count_offset_ = static_cast<int64_t>(header.size() + 2);
  channels_.WriteLine(kBinkdChannel, CountLine(0));
}

void BinkdFile::Take(std::string_view line) {
  if (!current_) return;
  if (current_->zone != written_zone_ || current_->net != written_net_) {
    written_in_net_.reset();
    written_zone_ = current_->zone;
    written_net_ = current_->net;
  }
  if (written_in_net_.test(static_cast<size_t>(current_->node))) return;
  std::optional<Text> node_line = BinkdNodeLine(line, *current_, domain_);
  if (!node_line) return;
  written_in_net_.set(static_cast<size_t>(current_->node));
  ++count_;
  channels_.WriteLine(kBinkdChannel, *node_line);
  lines_digest_.Add(*node_line);
  lines_digest_.Add("\r\n");
}

void BinkdFile::Complete() {
  channels_.RewriteStaged(kBinkdChannel, count_offset_, CountLine(count_));
  channels_.SyncChannel(kBinkdChannel);
}

void BinkdFile::Commit() { channels_.CommitChannel(kBinkdChannel); }

void BinkdFile::Abandon() { channels_.CloseChannel(kBinkdChannel); }

BinkdSource BinkdFile::source() const { return {line_, HexDigits(lines_digest_.value())}; }

std::optional<std::vector<Text>> ReadBinkdNodeLines(Channels& channels, const Text& name) {
  GuardedFileSystem& fs = channels.fs();
  bool exists = KindOfNamed(fs, name) == EntryKind::kRegularFile;
  if (!exists) return std::nullopt;
  std::vector<Text> lines;
  channels.OpenChannel(kReportChannel, name, OpenMode::kInput);
  while (!channels.AtEnd(kReportChannel)) {
    Text line = channels.ReadLine(kReportChannel);
    if (line.starts_with("node ")) lines.push_back(std::move(line));
  }
  channels.CloseChannel(kReportChannel);
  return lines;
}

}  // namespace zelta
