// ChannelPositionNormalizer.h — display text of audio channel hardware positions and loopback sources.
#pragma once

#include "controlpoints/IControlPointValueNormalizer.h"

#include <cstdint>

namespace msgkit {

/// Long ("Analog Input") or short ("RQN") name of a card type; "Unknown" / "???" for
/// types without a name.
[[nodiscard]] const char* GetCardTypeName(uint32_t cardType, bool shortName);

/// Shows an int32 channel position (card type, frame, slot, zero-based channel from the
/// most significant byte) in one of four styles: 0 «1/2/4», 1 «RQN/1/2/4», 2 «Frame 1,
/// Slot 2, Chan 4 (Analog Input)», 3 the same with the card on a second line. Frames
/// 32 and above are the plug-ins row. Display only: Denormalize gives unset.
class ChannelPositionNormalizer : public IControlPointValueNormalizer {
 public:
  /// `style` is clamped to 0..3.
  explicit ChannelPositionNormalizer(int32_t style);

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;

 private:
  int32_t style_;
};

/// Shows a loopback source address as "A" and the one-based third component for an Aux
/// source («A3»), the bare number otherwise («12»). Display only.
class LoopbackChannelNormalizer : public IControlPointValueNormalizer {
 public:
  LoopbackChannelNormalizer() = default;

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;
};

/// One of four shared instances, `style` clamped to 0..3 (non-counting handles; null
/// only when memory runs out).
[[nodiscard]] ControlPointValueNormalizerRef GetChannelPositionNormalizer(int32_t style);
[[nodiscard]] ControlPointValueNormalizerRef GetLoopbackChannelNormalizer();

}  // namespace msgkit
