// ChannelProcessing.h — per-channel delay, ten-band EQ and two dynamics processors with their change masks.
#pragma once

#include "zeb9/casl/FrameConfiguration.h"

#include <cstdint>

namespace msgkit::engine {

constexpr int32_t kEqBands = 10;
constexpr int32_t kEqGainSteps = 401;
constexpr uint16_t kMaskDelay = 0x400;
constexpr uint16_t kMaskDynamics = 0x800;
constexpr uint16_t kMaskBypass = 0x1000;
constexpr uint16_t kMaskAll = 0x1FFF;
/// Bands and delay: what a re-send marks.
constexpr uint16_t kMaskResend = 2047;

/// Delay, EQ and bypass of one channel.
struct ChannelEqRecord {
  float delay = 0.0f;
  uint8_t delayEnable = 1;
  float type[kEqBands];
  float gain[kEqBands];  // index into the EQ gain table (200 = 0 dB)
  float q[kEqBands];     // Q × 100
  float frequency[kEqBands];  // half hertz
  float bandBypass[kEqBands];
  float channelBypass = 0.0f;
};
static_assert(sizeof(ChannelEqRecord) == 53 * 4, "an EQ record is 53 words");

/// Fields of a dynamics processor in their parameter order.
enum class DynamicsField : int32_t {
  kEnable = 0, kType = 1, kThreshold = 2, kAttack = 3, kRelease = 4, kFifth = 5, kRatio = 6, kOutputGain = 7,
};

/// One dynamics processor; the ratio is kept × 10.
struct DynamicsRecord {
  float field[8] = {0.0f, 1.0f, 760.0f, 60.0f, 1500.0f, 0.0f, 10.0f, 760.0f};
  uint8_t linkEnable = 0;
  int32_t linkSource = -1;
};

/// The processing stores of every channel of the three kinds (400 each, whatever the
/// mixer configuration), the change masks that tell the flush what to send, the
/// per-channel summaries of the last flush and the bypass counts. Owned by the mixer
/// store; engine thread only. Bad kinds, channels, bands or processors change nothing
/// and read false.
class ChannelProcessing {
 public:
  ChannelProcessing() { Reset(); }
  /// Initial values everywhere; masks, summaries and counts cleared; assignments -1.
  void Reset();

  bool SetDelay(int32_t kind, int32_t channel, float value, const FrameConfiguration& configuration);
  bool SetDelayEnable(int32_t kind, int32_t channel, bool on);
  bool SetBandType(int32_t kind, int32_t channel, int32_t band, float value);
  bool SetBandGain(int32_t kind, int32_t channel, int32_t band, float value);
  bool SetBandQ(int32_t kind, int32_t channel, int32_t band, float value);
  bool SetBandFrequency(int32_t kind, int32_t channel, int32_t band, float value);
  bool SetBandBypass(int32_t kind, int32_t channel, int32_t band, float value);
  bool SetChannelBypass(int32_t kind, int32_t channel, float value);
  bool SetDynamics(int32_t kind, int32_t processor, int32_t channel, DynamicsField field, float value);
  bool SetDynamicsLink(int32_t kind, int32_t processor, int32_t channel, bool enabled, int32_t source);
  /// Channels [start, start + count) (a negative count: to channel 399) through `set`.
  template <typename Setter>
  void ForRange(int32_t start, int32_t count, Setter set) {
    const int32_t end = count < 0 ? kProcessingChannels : start + count;
    for (int32_t c = start < 0 ? 0 : start; c < end && c < kProcessingChannels; ++c) set(c);
  }
  /// Copies delay, bypass, bands and both processors (not their links); an invalid source
  /// gives the defaults. Marks every part of the destination.
  void CopyChannel(int32_t fromKind, int32_t fromChannel, int32_t toKind, int32_t toChannel,
                   const FrameConfiguration& configuration);
  void MarkForResend(int32_t kind, int32_t channel) { Mark(kind, channel, kMaskResend); }
  void Mark(int32_t kind, int32_t channel, uint16_t bits);

  [[nodiscard]] const ChannelEqRecord* Eq(int32_t kind, int32_t channel) const {
    return Valid(kind, channel) ? &eq_[kind][channel] : nullptr;
  }
  [[nodiscard]] const DynamicsRecord* Dynamics(int32_t kind, int32_t processor, int32_t channel) const {
    return Valid(kind, channel) && processor >= 0 && processor <= 1 ? &dynamics_[kind][processor][channel] : nullptr;
  }
  [[nodiscard]] uint16_t MaskOf(int32_t kind, int32_t channel) const {
    return Valid(kind, channel) ? mask_[kind][channel] : 0;
  }
  [[nodiscard]] uint16_t Summary(int32_t kind) const { return kind >= 0 && kind < 3 ? summary_[kind] : 0; }
  [[nodiscard]] int32_t BypassCount(int32_t kind) const { return kind >= 0 && kind < 3 ? bypassCount_[kind] : 0; }
  [[nodiscard]] uint16_t FlushSummary(int32_t kind, int32_t channel) const {
    return Valid(kind, channel) ? flushSummary_[kind][channel] : 0;
  }
  [[nodiscard]] int16_t Assignment(int32_t kind, int32_t channel) const {
    return Valid(kind, channel) ? assignment_[kind][channel] : -1;
  }
  void SetAssignment(int32_t kind, int32_t channel, int16_t value) {
    if (Valid(kind, channel)) assignment_[kind][channel] = value;
  }

  // The flush's access: it clears what it sent.
  void ClearMaskBits(int32_t kind, int32_t channel, uint16_t bits) { mask_[kind][channel] &= uint16_t(~bits); }
  void ClearSummary(int32_t kind) { summary_[kind] = 0; }
  void SetFlushSummary(int32_t kind, int32_t channel, uint16_t value) { flushSummary_[kind][channel] = value; }

  [[nodiscard]] static bool Valid(int32_t kind, int32_t channel) {
    return kind >= 0 && kind < kProcessingKinds && channel >= 0 && channel < kProcessingChannels;
  }

 private:
  ChannelEqRecord eq_[kProcessingKinds][kProcessingChannels];
  DynamicsRecord dynamics_[kProcessingKinds][2][kProcessingChannels];
  uint16_t mask_[kProcessingKinds][kProcessingChannels] = {};
  uint16_t summary_[kProcessingKinds] = {};
  uint16_t flushSummary_[kProcessingKinds][kProcessingChannels] = {};
  int16_t assignment_[kProcessingKinds][kProcessingChannels] = {};
  int32_t bypassCount_[kProcessingKinds] = {};
};

/// Entry i of the EQ gain table, 10^((i - 200) × 0.1 / 20), i clamped to 0..400.
[[nodiscard]] float EqGainAt(int32_t i);

}  // namespace msgkit::engine
