// A fault sweep: a fault-free run gives the calls; then, for each fault and each of those calls in
// turn, a run is made with that fault on that call, each in a fresh scratch directory, and the test
// checks what the run did and left.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "helpers/fault_file_system.h"
#include "helpers/scratch.h"

namespace zelta::testing {

// A fault a sweep puts on one call: its kind, and a signal that arrives during the same call.
struct Fault {
  std::string name;
  FaultKind kind = FaultKind::kNone;
  int signal_number = 0;  // 0: none
};

// The faults of these kinds, each named after its kind ("EIO once", "disk full", ...).
std::vector<Fault> FaultsOfKinds(const std::vector<FaultKind>& kinds);

// One run of a sweep.
struct SweepStep {
  size_t index = 0;          // the call faulted, counted over all calls of the run from 0
  const RecordedCall& call;  // that call in the fault-free run
  const Fault& fault;
  const std::string& directory;  // the fresh scratch directory the run works in

  // Puts the fault on the run's file system before the run starts.
  void Arm(FaultFileSystem& fs) const;
  // "EIO once on call 12 (write NODELIST.130)"
  std::string Describe() const;
};

// Where sweeps make their directories and record their fault-free runs: a sweep's many syncs cost
// nothing there.
constexpr ScratchOn kSweepScratch = ScratchOn::kMemoryWhereThereIsOne;

class FaultSweep {
 public:
  FaultSweep(std::vector<RecordedCall> calls, std::vector<Fault> faults);
  FaultSweep(std::vector<RecordedCall> calls, const std::vector<FaultKind>& kinds)
      : FaultSweep(std::move(calls), FaultsOfKinds(kinds)) {}

  // Faults only the calls `keep` takes.
  FaultSweep& Only(std::function<bool(size_t index, const RecordedCall& call)> keep);
  // Faults only the calls from `first` to `last`, both included.
  FaultSweep& Between(size_t first, size_t last);

  // For each fault in the order given, and each call taken in the order made: `body` in a fresh
  // scratch directory made the current one, under a trace naming the step.
  void Run(const std::function<void(const SweepStep& step)>& body) const;

 private:
  std::vector<RecordedCall> calls_;
  std::vector<Fault> faults_;
  std::vector<std::function<bool(size_t, const RecordedCall&)>> filters_;
};

}  // namespace zelta::testing
