// TKFaderControl.h — a console motor fader: position reports to values, motor drive, touch count.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "tkd/TKControl.h"

#include <cstdint>

namespace msgkit {

/// A motor fader: reports its position (command 2) and touch (command 3); the logic drives
/// the motor (command 11) to the point's value. A reported position is recorded as what
/// the module shows, so it never echoes back. While touched and active it raises a touch
/// count point of its channel by one. It stays subscribed while inactive and then drives
/// its motor to 0.
class TKFaderControl : public TKSingleControl {
 public:
  TKFaderControl(TKModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway);
  ~TKFaderControl() override;

  void HandleModuleCommand(uint8_t command, const uint8_t* data, uint8_t length, uint16_t clock) override;
  void RequestFullUpdate() override;
  void FlushUpdate(uint8_t mask) override;
  void ProcessQueuedInput() override;
  void SetSubscribedAddress(const ControlPointAddress& address) override;
  /// (kind, Isolate, channel, 1) while touched and active on a channel point; else empty.
  [[nodiscard]] virtual ControlPointAddress GetTouchAddress() const;

  /// Drives the motor again even to an unchanged position.
  void ResendPosition();
  [[nodiscard]] bool IsTouched() const { return touched_; }
  [[nodiscard]] const ControlPointAddress& GetPublishedTouchAddress() const { return publishedTouch_; }

 private:
  void PublishTouch();
  void AdjustTouch(const ControlPointAddress& address, int32_t delta);

  uint16_t position_ = 0;
  bool touched_ = false;
  ControlPointAddress publishedTouch_;
};

}  // namespace msgkit
