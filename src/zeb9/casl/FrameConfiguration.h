// FrameConfiguration.h — which channels this engine instance renders, with their roles, delays and dynamics links.
#pragma once

#include <cstdint>

namespace msgkit::engine {

class IOPoints;

constexpr int32_t kProcessingKinds = 3;
constexpr int32_t kProcessingChannels = 400;
constexpr int32_t kMaxRenderedOutputs = 32;
constexpr int32_t kMaxRenderedInputs = 96;

/// One configured channel of a kind: its role byte, its longest delay and the byte that
/// names it to the back end's dynamics link.
struct FrameChannelItem {
  bool present = false;
  uint8_t role = 0;
  float maxDelay = 0.0f;
  uint8_t dynamicsLink = 0;
};

/// The channels of this engine instance, by kind (0 inputs, 1 outputs, 2 aux outputs),
/// and the lists it renders: outputs (at most 32 used), inputs (only their number is
/// checked) and aux or listen outputs; for matrix-panned aux pairs the pair index of
/// each aux output and the pair's configured aux channel. Filled from the I/O point
/// tables, or set directly by tests. Plain value; engine thread only.
struct FrameConfiguration {
  FrameChannelItem items[kProcessingKinds][kProcessingChannels];
  int32_t renderedOutputs[kProcessingChannels] = {};
  int32_t renderedOutputCount = 0;
  int32_t renderedInputCount = 0;
  int32_t renderedAux[kProcessingChannels] = {};
  int32_t renderedAuxCount = 0;
  int16_t panPair[kProcessingChannels];     // aux output -> matrix-pan pair index, -1 none
  int16_t pairChannel[kProcessingChannels]; // pair index -> its configured (left) aux channel, -1 none
  // The longest delay of every channel that has an I/O point, whichever DSP executes it:
  // a frame engine that plays the whole frame holds delays of channels it does not render.
  float maxDelays[kProcessingKinds][kProcessingChannels];

  FrameConfiguration() { Clear(); }
  void Clear();
  [[nodiscard]] const FrameChannelItem* Item(int32_t kind, int32_t channel) const {
    if (kind < 0 || kind >= kProcessingKinds || channel < 0 || channel >= kProcessingChannels) return nullptr;
    return items[kind][channel].present ? &items[kind][channel] : nullptr;
  }
  /// Adds a channel item (and, for outputs and aux outputs, the rendered list entry).
  void AddChannel(int32_t kind, int32_t channel, uint8_t role, float maxDelay);
  /// The longest delay the channel's I/O point allows; 0 without one.
  [[nodiscard]] float MaxDelay(int32_t kind, int32_t channel) const {
    if (kind < 0 || kind >= kProcessingKinds || channel < 0 || channel >= kProcessingChannels) return 0.0f;
    return maxDelays[kind][channel];
  }
  [[nodiscard]] int32_t RoleOf(int32_t kind, int32_t channel) const {
    const FrameChannelItem* item = Item(kind, channel);
    return item != nullptr ? item->role : -1;
  }
};

/// The engine instance's configuration (process-wide).
[[nodiscard]] FrameConfiguration& GetFrameConfiguration();
/// Refills it from the I/O points of this frame: inputs (type 0), outputs (type 1) and
/// aux outputs (type 2), the aux roles from the send subtypes; the delay limits from
/// every point of those types. Nothing for null points.
void FillFrameConfiguration(const IOPoints* points, FrameConfiguration* out);

}  // namespace msgkit::engine
