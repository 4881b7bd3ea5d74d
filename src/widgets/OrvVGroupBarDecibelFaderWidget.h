// OrvVGroupBarDecibelFaderWidget.h — a level fader that also shows the channel's effective level through its VGroups and its clip light.
#pragma once

#include "widgets/OrvFader.h"

#include <cstdint>

namespace msgkit {

/// The channel level fader of the mixing views. Besides its own level it follows the
/// channel's two VGroup assignments, the trim, level and mute of each assigned VGroup
/// and the channel's clip indicator: a bar across the groove marks the summed level
/// (green, yellow from +0.1 dB, red while a VGroup is muted) and the thumb blinks red
/// while the clip light is on. Any press resets the clip light where permitted. The
/// extra subscribers are silent while the fader is hidden. GUI thread only.
class OrvVGroupBarDecibelFaderWidget : public OrvDecibelFaderWidget {
  Q_OBJECT

 public:
  static constexpr int32_t kGroups = 2;
  static constexpr int32_t kBlinkMillis = 500;

  OrvVGroupBarDecibelFaderWidget(bool horizontal, IControlPointValueUpdateGateway* gateway,
                                 IPageController* pageSource, QWidget* parent);

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void SetBaseAddress(const ControlPointAddress& address) override;
  void SetOffsetAddress(uint32_t index, const ControlPointAddress& address) override;
  void RefreshDisplay() override;
  /// Known only when the fader and all eight VGroup subscribers are.
  [[nodiscard]] bool IsValueKnown() const override;

  /// Bar pixel along an axis of `length`, or -1 without a normalizer or an assigned
  /// group; `muted` and `sum` (dB) tell its colour.
  [[nodiscard]] int32_t ComputeBarPosition(int32_t length, bool& muted, float& sum) const;
  void DrawGroove(QPainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
  void DrawThumb(QPainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;

  /// Roles of a group's subscribers.
  enum class Role : int32_t { kAssignment = 0, kTrim = 1, kLevel = 2, kMute = 3 };
  [[nodiscard]] ProxySingleAddressSubscriber& GetGroupSubscriber(Role role, int32_t group) {
    return groupSubscribers_[int32_t(role) * kGroups + group];
  }
  [[nodiscard]] const ProxySingleAddressSubscriber& GetGroupSubscriber(Role role, int32_t group) const {
    return groupSubscribers_[int32_t(role) * kGroups + group];
  }
  [[nodiscard]] ProxySingleAddressSubscriber& GetClipSubscriber() { return clipSubscriber_; }
  [[nodiscard]] bool IsClipLit() const { return clipLit_; }
  [[nodiscard]] bool IsBlinkOn() const { return blinkOn_; }
  [[nodiscard]] int32_t GetBarPosition() const { return barPosition_; }

 public Q_SLOTS:
  void BlinkClipIndicator();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void StartClipBlink();
  void SetExtraFlagBits(bool set);
  [[nodiscard]] QRect BandAt(int32_t position) const;

  int32_t barPosition_ = -1;
  bool muted_ = false;
  // Stored by role, groups alternating: assignment 0, assignment 1, trim 0, trim 1, …
  ProxySingleAddressSubscriber groupSubscribers_[4 * kGroups];
  ProxySingleAddressSubscriber clipSubscriber_;
  bool clipLit_ = false;
  bool blinkOn_ = false;
  bool blinkPending_ = false;
};

}  // namespace msgkit
