// ZebChromosome.cpp — measuring a row assignment of the configuration window.
#include "windows/config/ZebChromosome.h"

#include "windows/config/ZebConfigWindow.h"
#include "windows/frame/ZebIndexSet.h"

#include <algorithm>

namespace msgkit {
namespace {

// The limits are compared with ">", so a load of exactly 20000 costs nothing extra.
constexpr uint32_t kLoadLimit = 20000;
constexpr uint32_t kLoadLimitWithoutOutputs = 22000;
constexpr uint32_t kOverloadWeight = 10;
constexpr float kInterFrameWeight = 10000.0f;
constexpr uint32_t kPrimaryChannelLimit = 280;
// The base lies below the limit, so crossing it costs a jump: 280 channels add 0, but 281 add (281
// - 260) * 1000 = 21000.
constexpr uint32_t kPrimaryChannelBase = 260;
constexpr uint32_t kTotalChannelLimit = 400;
constexpr uint32_t kTotalChannelBase = 380;
constexpr uint32_t kChannelWeight = 1000;

}  // namespace

uint32_t ComputeChromosomeCost(uint32_t maxLoad, uint32_t maxOutputLoad, float interFrameRatio,
                               uint32_t primaryChannels, uint32_t otherChannels) {
  uint32_t cost = 0;
  const uint32_t limit = maxOutputLoad != 0 ? kLoadLimit : kLoadLimitWithoutOutputs;
  // The whole load is charged, not the excess: with an output load present, 20001 adds 200010.
  if (maxLoad > limit) cost += kOverloadWeight * maxLoad;
  cost += maxOutputLoad;
  cost += static_cast<uint32_t>(interFrameRatio * kInterFrameWeight);
  if (primaryChannels > kPrimaryChannelLimit) cost += (primaryChannels - kPrimaryChannelBase) * kChannelWeight;
  const uint32_t total = primaryChannels + otherChannels;
  if (total > kTotalChannelLimit) cost += (total - kTotalChannelBase) * kChannelWeight;
  return cost;
}

float ComputeInterFrameRatio(const std::vector<int32_t>& framesUsed) {
  const auto frames = static_cast<int64_t>(framesUsed.size());
  // With one frame the divisor below would be 0.
  if (frames < 2) return 0.0f;
  int64_t sum = 0;
  for (int32_t used : framesUsed) sum += used;
  // Each frame counts itself once, hence the subtraction. Three frames using 3 each give (9 - 3) /
  // (3 * 2) = 1; using 1 each gives 0.
  return float(sum - frames) / float(frames * (frames - 1));
}

Chromosome MeasureChromosome(ZebConfigWindow& window) {
  Chromosome measured;
  window.AppendExecuteOnCodes(measured.genes);
  // Without the DSP set both loads stay 0, and the cost comes from the channels and the frame
  // ratio alone.
  if (ZebIndexSet* dsps = window.GetIndexSet(kIndexKindDSPIDs)) {
    for (int32_t dsp : dsps->GetClaimedIndices()) {
      // The loads are summed over the pages at this moment, so the measurement reflects the rows'
      // present choices and not the load panel's delayed display.
      const auto load = static_cast<uint32_t>(window.GetDSPLoad(dsp));
      measured.maxLoad = std::max(measured.maxLoad, load);
      if (window.IsOutputRowDSP(dsp)) measured.maxOutputLoad = std::max(measured.maxOutputLoad, load);
    }
  }
  int32_t primary = 0;
  int32_t other = 0;
  window.CountHSBChannels(primary, other);
  measured.cost = ComputeChromosomeCost(measured.maxLoad, measured.maxOutputLoad, window.GetInterFrameRatio(),
                                        static_cast<uint32_t>(primary), static_cast<uint32_t>(other));
  return measured;
}

}  // namespace msgkit
