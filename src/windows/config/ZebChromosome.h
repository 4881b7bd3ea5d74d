// ZebChromosome.h — one assignment of the configuration's rows to DSPs, with its measured cost.
#pragma once

#include "msgkit/util/String.h"

#include <cstdint>
#include <vector>

namespace msgkit {

class ZebConfigWindow;

constexpr uint32_t kUnmeasuredCost = 0xFFFFFFFFu;

/// A candidate of the load balancer: one letter ("A" + DSP ID, 0-64) per execute-on choice
/// in configuration order, a card whose rows share a choice giving one.
struct Chromosome {
  String genes;
  uint32_t maxLoad = 0;        // load units
  uint32_t maxOutputLoad = 0;  // the highest load of a DSP executing an output row
  uint32_t cost = kUnmeasuredCost;
};

/// Lower is better: overloads weigh ten times their load, output DSPs their load, rows
/// processed in other frames up to 10000, bus channels past their limits 1000 each.
/// Sums wrap as unsigned 32-bit values.
[[nodiscard]] uint32_t ComputeChromosomeCost(uint32_t maxLoad, uint32_t maxOutputLoad, float interFrameRatio,
                                             uint32_t primaryChannels, uint32_t otherChannels);
/// 0 when every frame processes its own rows, 1 when each uses every other frame's DSPs;
/// `framesUsed` holds, per frame with a page, how many frames process its rows.
[[nodiscard]] float ComputeInterFrameRatio(const std::vector<int32_t>& framesUsed);
/// The configuration's execute-on letters, its loads and their cost as they now stand.
[[nodiscard]] Chromosome MeasureChromosome(ZebConfigWindow& window);

}  // namespace msgkit
