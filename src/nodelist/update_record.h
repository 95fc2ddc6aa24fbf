// What an update's small list and after-steps were made from, kept beside the list: the next run
// has nothing to do only when every input still holds what it held then and the small list still
// holds what was written. File times play no part: unpacking, copying with -p and a clock stepped
// back all keep or give times that say nothing of what a file holds.
#pragma once

#include <optional>
#include <vector>

#include "nodelist/binkd_file.h"
#include "nodelist/run_context.h"

namespace zelta {

// The record of the base BASE: ".BASE.RECORD" in the base's directory, hidden from the search for
// lists, and of no staged file's form (".NAME.zelta-N"), which a later run would remove.
Text RecordName(const Text& base);

// One line per input: the program's version, the list, ZELTA.CFG, ZELTA.CTL and each include
// file, each with the digest of its bytes as they are now ("missing" for a file that is not there).
// A dry run gives the digest `list_digest` of a list it has not written.
std::vector<Text> RecordInputs(RunContext& run, const std::vector<Text>& includes,
                               const std::optional<Text>& list_digest = std::nullopt);

// The list the record names with the digest it had, when the record names one: a list that still
// holds those bytes was found complete when it was taken and needs no second check.
struct RecordedList {
  Text name;
  Text digest;
};
std::optional<RecordedList> RecordedListOf(RunContext& run, const Text& record);

// Why the record does not hold, in words for the operator: no record, one of another version,
// the first input that differs from it, a small list that does not hold what was written or, with
// `binkd`, the configuration file's BINKD line, a binkd file the record does not stand for. None
// when the record holds: the inputs are `inputs`, the small list and the binkd file hold what was
// written.
std::optional<Text> WhyRecordDiffers(RunContext& run, const Text& record,
                                     const std::vector<Text>& inputs, const Text& small_list,
                                     const std::optional<BinkdLine>& binkd);

// What the binkd file of `binkd` was made from, by the record, when the file still holds what the
// record says it held: a file made from that again need not be written again.
std::optional<BinkdSource> KeptBinkdSource(RunContext& run, const Text& record,
                                           const BinkdLine& binkd);

// Why there is no such source, in words for the operator: no record, no entry for the file, the
// entry of another BINKD line, or a file that no longer holds what was written.
std::optional<Text> WhyBinkdFileDiffers(RunContext& run, const Text& record,
                                        const BinkdLine& binkd);

// Writes the record of `inputs`, of the small list as it is now and, with `binkd`, of the binkd
// file as it is now and what it was made from: staged, synced and named, its directory synced, so
// that a power loss leaves the old record or the new one.
void WriteRecord(RunContext& run, const Text& record, const std::vector<Text>& inputs,
                 const Text& small_list, const std::optional<BinkdSource>& binkd);

// The digest of a file's bytes as sixteen hexadecimal digits; none when there is no such file.
std::optional<Text> FileDigest(GuardedFileSystem& fs, const Text& name);

}  // namespace zelta
