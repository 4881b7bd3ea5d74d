// FrameBenchSupport.h — what the frame configuration benchmarks share: the configuration
// window's part for pages, slots and cards, without a window.
#pragma once

#include "windows/frame/IZebConfigOwner.h"
#include "windows/frame/ZebIndexSet.h"

#include <memory>

namespace msgkit::framebench {

/// Owns the six index sets as the configuration window does (DSP IDs sorted by index);
/// everything else asks nothing. DSP loads read 0 unless a benchmark sums its pages.
class BenchConfigOwner : public IZebConfigOwner {
 public:
  BenchConfigOwner() {
    for (int32_t kind = 0; kind < kNumIndexKinds; ++kind) {
      sets_[kind] = std::make_unique<ZebIndexSet>();
      sets_[kind]->SetKind(kind);
    }
    sets_[kIndexKindDSPIDs]->SetSortedByIndex(true);
  }
  ZebIndexSet* GetIndexSet(int32_t kind) override { return kind >= 0 && kind < kNumIndexKinds ? sets_[kind].get() : nullptr; }
  void UpdateDSPLoadEstimates() override {}
  void RequestDelayedContentsChangedSet(bool) override {}
  void ContentsChanged() override {}
  QString GetIndexKindName(int32_t) const override { return QString(); }
  int32_t GetDSPLoad(int32_t) const override { return 0; }

 private:
  std::unique_ptr<ZebIndexSet> sets_[kNumIndexKinds];
};

}  // namespace msgkit::framebench
