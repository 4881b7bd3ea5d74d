// ZebLoadSums.h — what one pass over a frame configuration collects for the resources panel.
#pragma once

#include <cstdint>
#include <vector>

namespace msgkit {

/// The high-speed bus channel counts and every DSP ID's summed load (load units), filled by
/// one walk over the pages, their cards and rows. Held by its panel and reused, so a refresh
/// allocates only when the highest DSP ID grows. GUI thread only.
struct ZebLoadSums {
  int32_t primaryChannels = 0;
  int32_t otherChannels = 0;
  std::vector<int32_t> dspLoads;  // by DSP ID, up to the highest claimed one

  /// Zeroes the counts and the loads of DSP IDs 0 to `numDSPIDs` - 1.
  void Reset(int32_t numDSPIDs) {
    primaryChannels = 0;
    otherChannels = 0;
    dspLoads.assign(numDSPIDs > 0 ? static_cast<size_t>(numDSPIDs) : 0u, 0);
  }
  /// A load on an ID nobody claims (negative, or above the highest claimed) shows on no bar.
  void AddDSPLoad(int32_t dsp, int32_t load) {
    if (dsp >= 0 && static_cast<size_t>(dsp) < dspLoads.size()) dspLoads[static_cast<size_t>(dsp)] += load;
  }
  [[nodiscard]] int32_t GetDSPLoad(int32_t dsp) const {
    return dsp >= 0 && static_cast<size_t>(dsp) < dspLoads.size() ? dspLoads[static_cast<size_t>(dsp)] : 0;
  }
};

}  // namespace msgkit
