// TKMeterControl.h — a console LED meter bar: level to segments, peak hold, clip and dynamics markers.
#pragma once

#include "msgkit/util/PulseNode.h"
#include "tkd/TKControl.h"
#include "util/WindowedMaxHistory.h"

#include <cstdint>

namespace msgkit {

/// Segment of a level on a 16-LED scale (1 from -65 dB, 15 at +10 dB); `invert` gives 15 - s.
[[nodiscard]] uint8_t MeterSegment16(float level, bool invert);
/// Segment on a 32-LED scale (1 at 0 dB, 32 below -60 dB); `invert` gives 32 - e.
[[nodiscard]] uint8_t MeterSegment32(float level, bool invert);
/// Segment on a 40-LED scale (0 at 0 dB and above, 40 below -60 dB); `invert` gives 40 - s.
[[nodiscard]] uint8_t MeterSegment40(float level, bool invert);
/// Writes LED `k` (2 bits, LED 0 in bits 7-6 of byte 0) with `state`; a `k` past the end
/// writes the last LED.
void SetMeterLED(uint8_t* image, uint32_t segments, uint32_t k, uint8_t state);
/// The address with its Meter name turned into Clip; zero when it has none or the result
/// names no control point.
[[nodiscard]] ControlPointAddress MeterClipAddress(const ControlPointAddress& address);
/// {c0, Dynamics, c1..c6}; with `k` > 0 the second index becomes `k` (an address with one
/// index stays as it is). Zero when the result names no control point.
[[nodiscard]] ControlPointAddress MeterDynamicsAddress(const ControlPointAddress& address, int32_t k);

/// One LED bar of a console module (16, 31, 32 or 40 LEDs), sent as module command 5 with
/// two bits per LED. Modes: 0 bar with peak and clip, 1 bipolar dynamics (gain reduction
/// and a second value), 2 bar with peak, clip and two dynamics markers, 3 centre display,
/// 4 dot. A key event from a button that targets it cycles modes 0, 1, 2. The peak is the
/// loudest level of the hold window, re-evaluated every half second while readings
/// remain. The image is rebuilt on each flush; the gateway drops repeats.
class TKMeterControl : public TKSingleControl,
                       public IButtonControlSource,
                       public IButtonControlTarget,
                       public PulseNode {
 public:
  static constexpr uint8_t kMeterCommand = 5;
  static constexpr uint64_t kPeakRecheckMicros = 500000;
  static constexpr uint32_t kMaxSegments = 64;
  static constexpr uint32_t kMaxPeakSamples = 64;

  TKMeterControl(TKModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway,
                 uint32_t segments, int32_t mode);
  ~TKMeterControl() override;

  void HandleModuleCommand(uint8_t, const uint8_t*, uint8_t, uint16_t) override {}
  void RequestFullUpdate() override;
  void FlushUpdate(uint8_t mask) override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void SetSubscribedAddress(const ControlPointAddress& address) override;
  void ButtonEvent(int32_t kind, int32_t amount, IButtonControlSource* source) override;
  [[nodiscard]] uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) override;
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;

  /// Derives the watched addresses again for the new mode (0..4; others ignored).
  void SetMode(int32_t mode);
  [[nodiscard]] int32_t GetMode() const { return mode_; }
  [[nodiscard]] uint32_t GetSegments() const { return segments_; }
  /// The peak window; forgets what was held.
  void SetPeakHoldTime(uint64_t micros);
  /// The held peak's segment against `nowMicros`; marks the image when it moved.
  void UpdatePeak(uint64_t nowMicros);
  [[nodiscard]] int32_t GetPeakSegment() const { return peakSegment_; }
  /// Segment of `level` on this meter's scale; `bipolar` flips a positive level's scale.
  [[nodiscard]] uint8_t LevelToSegment(float level, bool bipolar) const;
  /// Renders the image for the current state into `image` ((segments + 3) / 4 bytes).
  void RenderImage(uint8_t* image) const;

  [[nodiscard]] const ControlPointAddress& GetClipAddress() const { return clipAddress_; }
  [[nodiscard]] const ControlPointAddress& GetExtraAddress(uint32_t i) const { return extraAddresses_[i & 1]; }

 private:
  void ReplaceWatched(ControlPointAddress& slot, ControlPointValue& value, const ControlPointAddress& address);
  void DrawMarker(uint8_t* image, float x) const;
  void DrawBipolar(uint8_t* image, float level) const;

  uint32_t segments_;
  int32_t mode_;
  ControlPointAddress clipAddress_;
  ControlPointValue clipValue_;
  ControlPointAddress extraAddresses_[2];
  ControlPointValue extraValues_[2];
  WindowedMaxHistory peaks_;
  int32_t peakSegment_ = -1;
  uint64_t nextPulseMicros_ = ~uint64_t{0};
};

}  // namespace msgkit
