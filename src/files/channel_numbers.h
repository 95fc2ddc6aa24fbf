// The channel numbers of the run, each tied to what it carries. Steps that hold channels open at
// the same time use different numbers; a number is used again only by a step that runs when its
// earlier user has closed it.
#pragma once

namespace zelta {

// The small-list pass and the net-only list: the nodelist read, the small list written. The
// driver opens both.
inline constexpr int kNodelistChannel = 1;
inline constexpr int kSmallListChannel = 2;

// The selection file "ZELTA.CTL" and the configuration file "ZELTA.CFG", each opened by every
// look-up while channels 1 and 2 stay open; the run reads their bytes once, at the first.
inline constexpr int kSelectionChannel = 3;
inline constexpr int kConfigChannel = 4;

// A nodediff application, before the pass: the old nodelist, the nodediff and the new nodelist.
inline constexpr int kOldChannel = 2;
inline constexpr int kDiffChannel = 5;
inline constexpr int kNewChannel = 6;

// An include, before the pass: the include file read and the nodelist appended to.
inline constexpr int kIncludeChannel = 2;
inline constexpr int kAppendChannel = 1;

// A check of nodelists or settings reads one file at a time.
inline constexpr int kCheckChannel = 1;

// An update's search for its lists and nodediffs, before anything else is open, reads the first
// lines of one file at a time; a nodediff it looks into is opened as a build opens it.
inline constexpr int kSearchChannel = 1;

// A dry run of an update judges a chain of nodediffs in memory, each read while the ones before it
// make its list: the list the chain starts from on 9, its plain nodediffs from 10 on.
inline constexpr int kPlannedListChannel = 9;
inline constexpr int kFirstPlannedDiffChannel = 10;
// "--report" reads the small list and the binkd file it replaces before the pass, and the new ones
// once they have their names, while the pass's channels and the binkd file's may be open.
inline constexpr int kReportChannel = 7;
// An update's record of what its small list was made from, read before the small list is made and
// written after its after-steps, when nothing else is open.
inline constexpr int kRecordChannel = 1;

// The binkd file, written beside the small list while the pass or the net-only list writes it.
inline constexpr int kBinkdChannel = 8;

}  // namespace zelta
