// ChannelProcessing.cpp — per-channel delay, ten-band EQ and two dynamics processors with their change masks.
#include "zeb9/casl/ChannelProcessing.h"

#include <cmath>

namespace msgkit::engine {
namespace {

// Band frequencies are kept in half hertz, the unit clients read and write; the back end
// is given hertz (twice the stored value). The bands start at 31.5 Hz ... 8 kHz.
constexpr float kInitialFrequencies[kEqBands] = {15.75f, 31.25f, 62.5f, 125.0f, 250.0f,
                                                 500.0f, 1000.0f, 2000.0f, 3000.0f, 4000.0f};
// Lower bound that keeps a stored ratio above zero; ratios are stored times ten, so this stands
// for 0.0001.
constexpr float kMinRatio = 0.001f;
// Defaults of a processor copied from an invalid channel.
constexpr float kCopyDefaults[8] = {0.0f, 0.0f, 760.0f, 300.0f, 1200.0f, 0.0f, 10.0f, 760.0f};

// Fills the table on the first call and returns the same storage afterwards. The built flag has no
// locking, so the first call relies on the engine-thread rule of the processing stores.
const float* EqGainTable() {
  static float table[kEqGainSteps];
  static bool built = false;
  if (!built) {
    for (int32_t i = 0; i < kEqGainSteps; ++i) {
      // Each step is 0.1 dB around index 200: index 0 is -20 dB or a factor of 0.1, index 260 is
      // +6 dB or about 1.995, and index 400 is +20 dB or 10.
      const double d = double(i - 200) * 0.1;
      table[i] = d <= -99.9 ? 0.0f : float(std::pow(10.0, d / 20.0));
    }
    built = true;
  }
  return table;
}

bool ValidBand(int32_t band) { return band >= 0 && band < kEqBands; }

float ClampDelay(float value, int32_t kind, int32_t channel, const FrameConfiguration& configuration) {
  const float maxDelay = configuration.MaxDelay(kind, channel);
  // Written as a negated comparison so that NaN, which fails every comparison, also becomes 0
  // along with zero and negative delays.
  if (!(value > 0.0f)) return 0.0f;
  return value > maxDelay ? maxDelay : value;
}

}  // namespace

float EqGainAt(int32_t i) { return EqGainTable()[i < 0 ? 0 : (i > kEqGainSteps - 1 ? kEqGainSteps - 1 : i)]; }

// Writes the stores directly instead of through the setters, so no change bits are raised and
// nothing is pending for the flush afterwards.
void ChannelProcessing::Reset() {
  for (int32_t kind = 0; kind < kProcessingKinds; ++kind) {
    for (int32_t c = 0; c < kProcessingChannels; ++c) {
      ChannelEqRecord& eq = eq_[kind][c];
      eq.delay = 0.0f;
      eq.delayEnable = 1;
      for (int32_t b = 0; b < kEqBands; ++b) {
        eq.type[b] = 8.0f;
        // Index 200 is 0 dB and the stored Q of 100 means 1, so every band starts flat.
        eq.gain[b] = 200.0f;
        eq.q[b] = 100.0f;
        eq.frequency[b] = kInitialFrequencies[b];
        eq.bandBypass[b] = 0.0f;
      }
      eq.channelBypass = 0.0f;
      dynamics_[kind][0][c] = DynamicsRecord();
      dynamics_[kind][1][c] = DynamicsRecord();
      mask_[kind][c] = 0;
      flushSummary_[kind][c] = 0;
      assignment_[kind][c] = -1;
    }
    summary_[kind] = 0;
    // Zero agrees with every channel bypass just set to off; the two must be reset together,
    // because the count is later kept only by differences.
    bypassCount_[kind] = 0;
  }
}

// Every setter ends here. The bits go into the channel's own mask and into the summary of its
// kind, which gathers what changed in any channel since it was last cleared. Bits 0 to 9 are the
// EQ bands, with delay, dynamics and bypass above them: a new gain for band 3 sets 0x008 in both
// places.
void ChannelProcessing::Mark(int32_t kind, int32_t channel, uint16_t bits) {
  if (!Valid(kind, channel)) return;
  mask_[kind][channel] |= bits;
  summary_[kind] |= bits;
}

bool ChannelProcessing::SetDelay(int32_t kind, int32_t channel, float value, const FrameConfiguration& configuration) {
  if (!Valid(kind, channel)) return false;
  // The limit is applied before storing, so Eq returns the delay in effect and not the one asked
  // for.
  eq_[kind][channel].delay = ClampDelay(value, kind, channel, configuration);
  Mark(kind, channel, kMaskDelay);
  return true;
}

bool ChannelProcessing::SetDelayEnable(int32_t kind, int32_t channel, bool on) {
  if (!Valid(kind, channel)) return false;
  eq_[kind][channel].delayEnable = on ? 1 : 0;
  // Enable and delay time share one change bit, so the flush cannot tell which of them changed.
  Mark(kind, channel, kMaskDelay);
  return true;
}

bool ChannelProcessing::SetBandType(int32_t kind, int32_t channel, int32_t band, float value) {
  if (!Valid(kind, channel) || !ValidBand(band)) return false;
  eq_[kind][channel].type[band] = value;
  // The band check above keeps the shift within 0 to 9, clear of the delay bit at 0x400.
  Mark(kind, channel, uint16_t(1u << band));
  return true;
}

bool ChannelProcessing::SetBandGain(int32_t kind, int32_t channel, int32_t band, float value) {
  if (!Valid(kind, channel) || !ValidBand(band)) return false;
  // Limited to the index range of the gain table, 0 to 400, which is -20 to +20 dB.
  eq_[kind][channel].gain[band] = value < 0.0f ? 0.0f : (value > 400.0f ? 400.0f : value);
  Mark(kind, channel, uint16_t(1u << band));
  return true;
}

bool ChannelProcessing::SetBandQ(int32_t kind, int32_t channel, int32_t band, float value) {
  if (!Valid(kind, channel) || !ValidBand(band)) return false;
  eq_[kind][channel].q[band] = value;
  Mark(kind, channel, uint16_t(1u << band));
  return true;
}

bool ChannelProcessing::SetBandFrequency(int32_t kind, int32_t channel, int32_t band, float value) {
  if (!Valid(kind, channel) || !ValidBand(band)) return false;
  eq_[kind][channel].frequency[band] = value;
  Mark(kind, channel, uint16_t(1u << band));
  return true;
}

bool ChannelProcessing::SetBandBypass(int32_t kind, int32_t channel, int32_t band, float value) {
  if (!Valid(kind, channel) || !ValidBand(band)) return false;
  // Stored as exactly 0 or 1; a value of exactly 0.5 counts as off.
  eq_[kind][channel].bandBypass[band] = value > 0.5f ? 1.0f : 0.0f;
  Mark(kind, channel, uint16_t(1u << band));
  return true;
}

// The only place that changes the bypass count after a reset, so every bypass change has to come
// through here.
bool ChannelProcessing::SetChannelBypass(int32_t kind, int32_t channel, float value) {
  if (!Valid(kind, channel)) return false;
  float& stored = eq_[kind][channel].channelBypass;
  const bool was = stored > 0.5f;
  const bool now = value > 0.5f;
  stored = value;
  // Only a crossing of 0.5 moves the count: 0.2 to 0.9 adds one, while 0.9 to 0.7 stores the new
  // value and leaves the count alone.
  if (was != now) bypassCount_[kind] += now ? 1 : -1;
  Mark(kind, channel, kMaskBypass);
  return true;
}

bool ChannelProcessing::SetDynamics(int32_t kind, int32_t processor, int32_t channel, DynamicsField field,
                                    float value) {
  const int32_t f = int32_t(field);
  // The field number is checked as well because it indexes an array, and an enum class can carry a
  // value outside its names.
  if (!Valid(kind, channel) || processor < 0 || processor > 1 || f < 0 || f > 7) return false;
  if (field == DynamicsField::kRatio && value < kMinRatio) value = kMinRatio;
  dynamics_[kind][processor][channel].field[f] = value;
  // Both processors and all their fields share one bit, so any change marks the dynamics of the
  // whole channel.
  Mark(kind, channel, kMaskDynamics);
  return true;
}

bool ChannelProcessing::SetDynamicsLink(int32_t kind, int32_t processor, int32_t channel, bool enabled,
                                        int32_t source) {
  if (!Valid(kind, channel) || processor < 0 || processor > 1) return false;
  dynamics_[kind][processor][channel].linkEnable = enabled ? 1 : 0;
  // The source is kept even when the link is switched off.
  dynamics_[kind][processor][channel].linkSource = source;
  Mark(kind, channel, kMaskDynamics);
  return true;
}

void ChannelProcessing::CopyChannel(int32_t fromKind, int32_t fromChannel, int32_t toKind, int32_t toChannel,
                                    const FrameConfiguration& configuration) {
  // Only a bad destination ends the copy; a bad source leads to the defaults below.
  if (!Valid(toKind, toChannel)) return;
  ChannelEqRecord& to = eq_[toKind][toChannel];
  if (Valid(fromKind, fromChannel)) {
    const ChannelEqRecord& from = eq_[fromKind][fromChannel];
    // Limited again because the longest delay depends on the destination's kind and channel. The
    // bypass next to it goes through its setter so that the destination's count stays right.
    to.delay = ClampDelay(from.delay, toKind, toChannel, configuration);
    (void)SetChannelBypass(toKind, toChannel, from.channelBypass);
    for (int32_t b = 0; b < kEqBands; ++b) {
      to.type[b] = from.type[b];
      to.gain[b] = from.gain[b];
      to.q[b] = from.q[b];
      to.frequency[b] = from.frequency[b];
      to.bandBypass[b] = from.bandBypass[b];
    }
    for (int32_t p = 0; p < 2; ++p) {
      // Copied field by field, not as whole records, so the destination keeps its own link
      // settings.
      for (int32_t f = 0; f < 8; ++f) dynamics_[toKind][p][toChannel].field[f] = dynamics_[fromKind][p][fromChannel].field[f];
    }
  } else {
    // An invalid source leaves the destination bypassed as a channel and in every band, with all
    // gains at 0 dB.
    to.delay = 0.0f;
    (void)SetChannelBypass(toKind, toChannel, 1.0f);
    for (int32_t b = 0; b < kEqBands; ++b) {
      to.type[b] = 0.0f;
      to.gain[b] = 200.0f;
      to.q[b] = 1.0f;
      to.frequency[b] = 500.0f;
      to.bandBypass[b] = 1.0f;
    }
    for (int32_t p = 0; p < 2; ++p) {
      for (int32_t f = 0; f < 8; ++f) dynamics_[toKind][p][toChannel].field[f] = kCopyDefaults[f];
    }
  }
  // The bands and dynamics were written without their setters, so this one call marks all thirteen
  // parts for the flush.
  Mark(toKind, toChannel, kMaskAll);
}

}  // namespace msgkit::engine
