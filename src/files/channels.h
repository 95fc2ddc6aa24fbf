// The numbered text channels through which every file of the run is read and written. Lines are
// read by the rules of the line splitter: a line ends at a carriage return (line feeds right after
// it are skipped) or at a line feed, so Linux text files read line for line, and the byte 0x1A
// ends a file's readable data. WriteLine ends a line with CR LF. What is written is collected per
// channel and reaches the file in large writes: when the collection is full, and before the
// channel is committed, closed, synced or cut. Every file the run writes is staged or stands
// behind an end mark until it is complete, so no one can see the difference; a failure of a
// collected write is met at the flush, with the channel's file named.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "files/guarded_file_system.h"
#include "files/line_splitter.h"
#include "files/staged_file.h"

namespace zelta {

enum class OpenMode { kInput, kOutput, kAppend };

// What an Input channel reads at a time: a nodelist of several megabytes takes a few dozen reads,
// and a settings file, read afresh for each look-up, one.
inline constexpr size_t kReadBlockSize = 64 * 1024;
// What an Output or Append channel collects before it writes: large enough that a nodelist of
// several megabytes takes a few hundred writes, not one for every line and line end.
inline constexpr size_t kWriteBufferSize = 64 * 1024;

// Where the readable data of a file ends, as an Input channel reads it, and what stands behind it.
struct DataEnd {
  int64_t length = 0;  // the bytes before the first end mark, or the whole file without one
  // The data is empty or its last line has its line end (a carriage return or a line feed): what
  // is written at its end starts a line of its own.
  bool line_ended = true;
  bool ends_in_cr_lf = false;  // the data's last two bytes are a carriage return and a line feed
  bool marked = false;         // an end mark stands at `length`
  int64_t file_length = 0;     // the whole file, all that stands behind the end mark included
};

struct TextChannel {
  int number = 0;
  OpenMode mode = OpenMode::kInput;
  int handle = -1;
  // The name as the step handed it, by which a failure names the file; and the host path it
  // resolved to.
  std::string name;
  std::string host_name;
  // Input only: the read block with one place for the end mark behind a short read.
  std::unique_ptr<char[]> block;
  int block_bytes = 0;  // bytes in the block, the end mark included
  int next = 0;         // index of the next byte to deliver
  int64_t bytes_read = 0;
  // Output and Append: the bytes written to the channel that the file has not had yet.
  std::string pending;
  // Written since its file was last synced: the close syncs it first.
  bool unsynced = false;
  // A staged Output channel writes to a file that takes host_name only at the commit.
  std::unique_ptr<StagedFile> staged;
  // Input from a reading kept for the run (Channels::ReadOnce): the channel has no handle.
  std::shared_ptr<const std::string> kept;
};

class Channels {
 public:
  explicit Channels(GuardedFileSystem& fs) : fs_(fs) {}
  ~Channels();
  Channels(const Channels&) = delete;
  Channels& operator=(const Channels&) = delete;

  // An Output channel makes its file or cuts it; an Append channel's file must exist.
  void OpenChannel(int number, std::string_view name, OpenMode mode);
  // From now on the file `name` (as a step names it) is read once: the first Input channel on it
  // reads the whole file, and every later one reads those bytes, until the run itself changes a
  // file of that name or runs a command. The settings are looked up at every zone, region and host
  // line; one reading spares the calls and gives every look-up the same file.
  void ReadOnce(std::string_view name);
  // The bytes every later Input channel on `name` reads, for a file read once: taken now where
  // there is no reading yet or the run has changed the file since. None for other files.
  std::shared_ptr<const std::string> ReadingOf(std::string_view name);
  // An Input channel on a regular file only: a FIFO, a device or a directory is refused with 75
  // (kAccessDenied) before anything is read, and never waited on.
  void OpenRegularInput(int number, std::string_view name);
  Text ReadLine(int number);
  // The same into `line`, whose room is used again: a pass over a large list that reads every line
  // into one text allocates nothing per line.
  void ReadLine(int number, Text& line);
  bool AtEnd(int number);
  void WriteText(int number, std::string_view text);
  void WriteLine(int number, std::string_view text);
  void CloseChannel(int number);
  void CloseAll();

  // An Output channel on a staged file for `name`, which takes that name only at CommitChannel.
  // Every other way of closing the channel (CloseChannel, CloseAll, the end of the run) removes
  // the file, and a file that already had the name stays as it was.
  void OpenChannelStaged(int number, std::string_view name);
  // Closes a staged channel and gives its file the channel's name, replacing a file of that name.
  void CommitChannel(int number);
  // Puts `bytes` at `offset` of a staged channel's file, over what was written there: for a count
  // that is known only once the rest is written.
  void RewriteStaged(int number, int64_t offset, std::string_view bytes);
  // The name a staged channel's file takes at its commit becomes `name`, in the same directory.
  void RetargetStaged(int number, std::string_view name);
  // True when two open channels are on one file, however their names were written.
  bool SameFile(int number_a, int number_b);
  // True when `name` names the file open on channel `number`, however the name is written.
  bool NamesOpenFile(int number, std::string_view name);
  // Reads the file of an Append channel from its start, through a handle of its own, for where
  // its readable data ends; what stands behind that is not read.
  DataEnd FindDataEnd(int number);
  // Cuts the file of an Append channel to `length` bytes, so that what is written next lands there.
  void CutFile(int number, int64_t length);
  // Brings what was written on an Output or Append channel so far to the disk, before anything is
  // written behind it.
  void SyncChannel(int number);
  // Puts `bytes` at `offset` of an Append channel's file, in place, once everything written on the
  // channel so far is on the disk. With `file_on_disk` the caller knows the file stood on the disk
  // as it was when the channel opened it, and a channel that has written nothing syncs nothing.
  void WriteInPlace(int number, int64_t offset, std::string_view bytes, bool file_on_disk = false);
  // The size of the file open on channel `number`, in bytes.
  int64_t FileLength(int number);

  // From now on a failure on channel `number` names the file `name`: a file unpacked from an
  // archive is named after the archive.
  void NameFileAs(int number, std::string_view name);

  bool IsOpen(int number);
  // The host path an open channel resolved its name to.
  const std::string& HostName(int number);
  GuardedFileSystem& fs() { return fs_; }

 private:
  std::vector<TextChannel>::iterator Locate(int number);
  TextChannel& Find(int number);
  // An empty name is 64 (kBadFileName), a number already open 99 (kChannelAlreadyOpen).
  void CheckOpenable(int number, std::string_view name);
  TextChannel& FindInput(int number);
  TextChannel& FindOutput(int number);
  int OpenForWriting(TextChannel& channel);
  void OpenInput(int number, std::string_view name, OpenFor how);
  void ReadBlock(TextChannel& channel);
  void ReadKeptBlock(TextChannel& channel);
  void TakeBlockBytes(TextChannel& channel, size_t got);
  // Read blocks are kept for the next Input channel: the look-ups open a settings file for every
  // region and host line, and would otherwise allocate a block each time.
  std::unique_ptr<char[]> TakeBlock();
  void KeepBlock(TextChannel& channel);
  void WriteBytes(TextChannel& channel, std::string_view bytes);
  // Hands the file what the channel has collected.
  void Flush(TextChannel& channel);
  void CloseWritten(int handle);
  FileIdentity IdentityOf(TextChannel& channel);
  // Closes a channel's file on the way out of a failure and lets no failure through.
  void CloseQuietly(TextChannel& channel);

  // A file read once for the run: its bytes, and the resolver's count of changes to its name when
  // they were read.
  struct KeptReading {
    std::string name;  // cut and upper-cased
    std::string host_name;
    std::shared_ptr<const std::string> bytes;
    uint64_t change = 0;
  };
  KeptReading* KeptFor(std::string_view name);
  // The kept reading of `name`, read afresh when there is none yet or the file has changed since.
  void TakeReading(KeptReading& kept, std::string_view name, OpenFor how);

  GuardedFileSystem& fs_;
  std::vector<KeptReading> kept_;   // the two settings files
  std::vector<TextChannel> table_;  // in the order of opening
  std::vector<std::unique_ptr<char[]>> spare_blocks_;
};

// The first `count` lines of the file open on Input channel `number`, as many as it has, split as
// every step reads them; the channel is closed after them. How a step learns what a file is.
std::vector<Text> TakeFirstLines(Channels& channels, int number, size_t count);
// Its first line; none when the file is empty.
std::optional<Text> TakeFirstLine(Channels& channels, int number);

}  // namespace zelta
