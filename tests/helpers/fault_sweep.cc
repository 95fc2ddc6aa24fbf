/*
 * Pairs each fault with each call of a recorded run and hands the pair to the test's body as a
 * step. The filters added by Only and Between narrow the calls before Run starts. Run does not set
 * the fault itself: the body must call Arm on its file system before the first call, since the
 * index counts from there.
 */
#include "helpers/fault_sweep.h"

#include <gtest/gtest.h>

#include <utility>

namespace zelta::testing {
namespace {

const char* KindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::kNone:
      return "no fault";
    case FaultKind::kMediaErrorOnce:
      return "EIO once";
    case FaultKind::kMediaErrorPersistent:
      return "EIO for good";
    case FaultKind::kMediaErrorRepeated:
      return "EIO on every attempt";
    case FaultKind::kDiskFull:
      return "disk full";
    case FaultKind::kAccessRefused:
      return "access refused";
    case FaultKind::kTermination:
      return "termination";
    case FaultKind::kBreak:
      return "break";
  }
  return "?";
}

}  // namespace

std::vector<Fault> FaultsOfKinds(const std::vector<FaultKind>& kinds) {
  std::vector<Fault> faults;
  for (FaultKind kind : kinds) faults.push_back({KindName(kind), kind, 0});
  return faults;
}

// A fault may carry both a kind and a signal; the two are held separately by the file system, so
// both can land on the same call.
void SweepStep::Arm(FaultFileSystem& fs) const {
  if (fault.kind != FaultKind::kNone) fs.FailCall(index, fault.kind);
  if (fault.signal_number != 0) fs.SignalAtCall(index, fault.signal_number);
}

std::string SweepStep::Describe() const {
  return fault.name + " on call " + std::to_string(index) + " (" + call.operation + " " +
         call.path + ")";
}

FaultSweep::FaultSweep(std::vector<RecordedCall> calls, std::vector<Fault> faults)
    : calls_(std::move(calls)), faults_(std::move(faults)) {}

// Filters add up: a call is faulted only if each of them takes it.
FaultSweep& FaultSweep::Only(std::function<bool(size_t, const RecordedCall&)> keep) {
  filters_.push_back(std::move(keep));
  return *this;
}

FaultSweep& FaultSweep::Between(size_t first, size_t last) {
  return Only(
      [first, last](size_t index, const RecordedCall&) { return index >= first && index <= last; });
}

void FaultSweep::Run(const std::function<void(const SweepStep&)>& body) const {
  bool any = false;
  for (const Fault& fault : faults_) {
    for (size_t index = 0; index < calls_.size(); ++index) {
      bool taken = true;
      // Once one filter refuses, the later ones are not asked. The index stays the call's number
      // in the whole run, however many calls are filtered out.
      for (const auto& keep : filters_) taken = taken && keep(index, calls_[index]);
      if (!taken) continue;
      any = true;
      ScratchDirectory dir(kSweepScratch);
      // The step holds references to the call, the fault and the directory's path, so the body
      // must not keep it after returning.
      SweepStep step{index, calls_[index], fault, dir.path()};
      SCOPED_TRACE(step.Describe());
      body(step);
    }
  }
  // A sweep that faults nothing would pass whatever the run does.
  if (!any) ADD_FAILURE() << "the sweep faulted no call";
}

}  // namespace zelta::testing
